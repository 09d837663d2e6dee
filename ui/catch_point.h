// Where an error of an event handler of ours stops: the controls and the forms run their
// handlers through CatchPoint, and the application object reports what it catches
// (application.h), so neither layer needs the other's header.
#pragma once

#include <QObject>

namespace tesmira {

// Reports the exception being handled with its sender, as the application object does; nothing
// when there is none. Defined with the application object.
void ReportCurrentException(QObject* sender) noexcept;

// Runs one event handler of ours. An error ends the handler here and is reported with the
// sender, so that no exception ever unwinds through Qt's own frames.
template <class Handler>
void CatchPoint(QObject* sender, Handler&& handler) noexcept {
  try {
    handler();
  } catch (...) {
    ReportCurrentException(sender);
  }
}

}  // namespace tesmira
