// Where the page's parts sit on every screen: the window scaled to fit it from 600 CSS pixels
// up, stacked below that, filling the screen for a projector; the dialogs over the window;
// the page's own panel; the marquee's canvas at the screen's pixel density; the panels on a
// touch screen. Nothing here computes or words anything; the page's script does.
var TesmiraLayout = (function () {
  "use strict";

  var $ = function (id) { return document.getElementById(id); };
  var root = document.documentElement, stage = $("stage"), win = $("window");
  var side = $("sidepanel"), canvas = $("marquee");
  // The error dialog and the repeat's count.
  var dialogs = [$("dialog"), $("repeat-dialog")];
  var ctx = canvas.getContext("2d");

  // Below this width a scaled window would have 20-pixel buttons and 5-pixel text: the same
  // controls are stacked instead (the class "phone" in tesmira.css).
  var PHONE_BELOW = 600;
  // The page's own panel, beside the window where the screen has room for both.
  var SIDE_WIDTH = 320, SIDE_GAP = 8;
  var projector = false, viaFullscreen = false, scale = 1;

  // The screen's size in CSS pixels at the page's own scale. A mobile browser widens the layout
  // viewport (innerWidth) to content wider than the screen; the visual viewport, times a pinch
  // zoom's factor, and the root's client box are the screen itself, without a scroll bar.
  function screenSize() {
    var w = root.clientWidth, h = root.clientHeight, v = window.visualViewport;
    if (v) {
      w = Math.min(w, v.width * v.scale);
      h = Math.min(h, v.height * v.scale);
    }
    return { w: w, h: h };
  }

  function clearStyles(el, names) {
    names.forEach(function (n) { el.style[n] = ""; });
  }

  function fit() {
    var view = screenSize();
    var phone = !projector && view.w < PHONE_BELOW;
    root.classList.toggle("phone", phone);
    root.classList.toggle("projector", projector);
    clearStyles(stage, ["transform", "marginRight", "marginBottom"]);
    clearStyles(win, ["transform", "left", "top"]);
    var ink = 1;  // the window's drawn scale, for the marquee's canvas
    if (projector) {
      ink = fitProjector(view);
    } else if (!phone) {
      // The width is always fitted, so the page never scrolls sideways. The height is fitted
      // whole in a browser window smaller than the screen (its user can make it larger), but
      // in one that fills the screen only when that costs at most a further tenth of the size:
      // a screen much shorter than the window, which is what the browser's zoom makes of a
      // laptop's (the screen's size shrinks with the zoom as the viewport does), lets the page
      // scroll down instead, so that zooming in enlarges the window rather than being undone.
      var width = stage.offsetWidth, height = stage.offsetHeight;
      var s = Math.min(1, view.w / width);
      var smallWindow = window.outerHeight > 0 && screen.availHeight > 0 &&
          window.outerHeight < 0.9 * screen.availHeight;
      if (smallWindow || view.h / height >= s * 0.9) s = Math.min(s, view.h / height);
      if (s < 1) {
        stage.style.transform = "scale(" + s + ")";
        // A transform leaves the stage's place in the layout at full size, which would scroll:
        // the margins take the difference back.
        stage.style.marginRight = -width * (1 - s) + "px";
        stage.style.marginBottom = -height * (1 - s) + "px";
      }
      ink = s;
    }
    scale = ink;
    placeSide(view, phone);
    if (!phone) sizeCanvas(ink * (window.devicePixelRatio || 1));
    dialogs.forEach(placeDialog);
  }

  // The window alone fills the screen, its proportions kept and centred; the projector's own
  // button stays in a corner, beside the window where there is room, else above it.
  function fitProjector(view) {
    var ww = win.offsetWidth, wh = win.offsetHeight, bar = $("pagebar");
    var barW = bar.offsetWidth + 16, barH = bar.offsetHeight + 16;
    var k = Math.min(view.w / ww, view.h / wh), top;
    if ((view.w - ww * k) / 2 >= barW) {
      top = (view.h - wh * k) / 2;
    } else {
      k = Math.min(view.w / ww, (view.h - barH) / wh);
      top = barH + (view.h - barH - wh * k) / 2;
    }
    win.style.left = (view.w - ww * k) / 2 + "px";
    win.style.top = top + "px";
    win.style.transform = "scale(" + k + ")";
    return k;
  }

  // The page's own panel: beside the window on a screen wide enough for both, else over both
  // panels (the bit editor needs their height; the fields, the buttons and the result stay
  // free, and closing the editor shows the panels again), and on a phone under the fields
  // (tesmira.css), so that it is never below the fold.
  function placeSide(view, phone) {
    clearStyles(side, ["left", "top", "width", "height", "minHeight", "maxHeight"]);
    side.classList.remove("beside", "over");
    if (side.hidden || phone || projector) return;
    if (view.w >= win.offsetWidth + SIDE_GAP + SIDE_WIDTH) {
      side.classList.add("beside");
      side.style.left = win.offsetWidth + SIDE_GAP + "px";
      side.style.top = "0px";
      side.style.width = SIDE_WIDTH + "px";
      // The window's height at least; taller where the editor needs it and the screen has
      // room below the window, never past the screen's bottom.
      side.style.minHeight = win.offsetHeight + "px";
      side.style.maxHeight = Math.max(win.offsetHeight, view.h / scale) + "px";
    } else {
      // From the steps' panel's top left down to the window's bottom, as wide as the panels
      // reach: the column right of the buttons, which the two panels alone fill (with the
      // credit's line under the introduction).
      var steps = $("Memo1"), intro = $("Memo2");
      var right = Math.max(steps.offsetLeft + steps.offsetWidth, intro.offsetLeft + intro.offsetWidth);
      side.classList.add("over");
      side.style.left = steps.offsetLeft + "px";
      side.style.top = steps.offsetTop + "px";
      side.style.width = right - steps.offsetLeft + "px";
      side.style.height = win.offsetHeight - steps.offsetTop + "px";
    }
  }

  // The marquee's canvas holds as many pixels as it covers on the screen, so that its letters
  // are as sharp as the window's; the page's script draws it again after each change of size.
  function sizeCanvas(k) {
    var cssW = canvas.offsetWidth || 792, cssH = canvas.offsetHeight || 16;
    var pw = Math.max(1, Math.round(cssW * k)), ph = Math.max(1, Math.round(cssH * k));
    if (canvas.width === pw && canvas.height === ph) return;
    canvas.width = pw;
    canvas.height = ph;
    ctx.setTransform(pw / cssW, 0, 0, ph / cssH, 0, 0);
    canvas.dispatchEvent(new Event("tesmira-redraw"));
  }

  // A modal dialog over the middle of the window as drawn, kept inside the screen.
  function placeDialog(dialog) {
    if (!dialog.open) return;
    var view = screenSize(), box = win.getBoundingClientRect();
    var cx = box.left + box.width / 2, cy = box.top + box.height / 2;
    if (root.classList.contains("phone")) {
      cx = view.w / 2;
      cy = view.h / 2;
    }
    var dw = dialog.offsetWidth, dh = dialog.offsetHeight;
    dialog.style.margin = "0";
    dialog.style.right = "auto";
    dialog.style.bottom = "auto";
    dialog.style.left = Math.max(0, Math.min(view.w - dw, cx - dw / 2)) + "px";
    dialog.style.top = Math.max(0, Math.min(view.h - dh, cy - dh / 2)) + "px";
  }

  // ---- The projector's mode: the browser's full screen where it grants it, else the page's
  // own full-viewport mode, which serves as well inside a browser already full-screen. ----
  function setProjector(on) {
    if (on === projector) return;
    projector = on;
    $("Projector").setAttribute("aria-pressed", String(on));
    if (on && root.requestFullscreen && !document.fullscreenElement) {
      try {
        var asked = root.requestFullscreen();
        if (asked && asked.catch) asked.catch(function () { /* the page's own mode serves */ });
      } catch (e) { /* the page's own mode serves */ }
    }
    if (!on && viaFullscreen && document.fullscreenElement && document.exitFullscreen) {
      document.exitFullscreen().catch(function () { /* already left */ });
    }
    fit();
  }
  document.addEventListener("fullscreenchange", function () {
    if (document.fullscreenElement) {
      viaFullscreen = true;
    } else if (viaFullscreen) {
      viaFullscreen = false;
      setProjector(false);  // left by the browser's own Esc or F11
    }
    fit();
  });
  $("Projector").addEventListener("click", function () { setProjector(!projector); });
  // Captured, so that an Esc which closes the dialog or the menu is known as such here.
  window.addEventListener("keydown", function (e) {
    if (e.key === "F11") {
      e.preventDefault();
      setProjector(!projector);
    } else if (e.key === "Escape" && projector && !dialogs.some(function (d) { return d.open; }) &&
               $("menu").hidden) {
      setProjector(false);
    }
  }, true);

  // ---- When to fit: at the first frame, on every change of the screen's size, rotation or
  // zoom, when the page's own rows change height, and when the pixel density changes. ----
  window.addEventListener("resize", fit);
  if (window.visualViewport) window.visualViewport.addEventListener("resize", fit);
  if (window.ResizeObserver) {
    var seen = new WeakMap();
    var watch = new ResizeObserver(function (entries) {
      // Only a change of size refits; the first report of each element is its size at start.
      var changed = entries.some(function (en) {
        var was = seen.get(en.target), now = en.contentRect.width + "x" + en.contentRect.height;
        seen.set(en.target, now);
        return was !== undefined && was !== now;
      });
      if (changed) fit();
    });
    [stage, root, side].forEach(function (el) { watch.observe(el); });
  }
  new MutationObserver(fit).observe(side, { attributes: true, attributeFilter: ["hidden"] });
  dialogs.forEach(function (dialog) {
    new MutationObserver(function () { placeDialog(dialog); }).observe(dialog, { attributes: true, attributeFilter: ["open"] });
  });
  function watchDensity() {
    if (!window.matchMedia) return;
    var query = matchMedia("(resolution: " + (window.devicePixelRatio || 1) + "dppx)");
    var once = function () {
      query.removeEventListener("change", once);
      fit();
      watchDensity();
    };
    query.addEventListener("change", once);
  }
  watchDensity();
  requestAnimationFrame(fit);  // before the first frame, with the layout that frame makes anyway

  // ---- The panels on a touch screen: a tap or a drag scrolls them and never raises the
  // on-screen keyboard, so a finger makes them read-only; a mouse or a key makes them editable
  // again, as on the desktop. ----
  ["Memo1", "Memo2"].forEach(function (id) {
    var memo = $(id), byTouch = false;
    memo.addEventListener("pointerdown", function (e) {
      byTouch = e.pointerType === "touch" || e.pointerType === "pen";
      memo.readOnly = byTouch;
    });
    memo.addEventListener("keydown", function (e) {
      // A physical keyboard's key; a virtual one's would need the panel editable to show.
      if (byTouch && e.key !== "Unidentified" && e.key !== "Process") {
        byTouch = false;
        memo.readOnly = false;
      }
    });
  });

  // ---- More text than the panel shows: a shade at the edge beyond which text lies, since
  // many browsers (on tablets, phones and some desktops) hide the scroll bar until it is used.
  // Kept up to date on a scroll, a new text and a new size. ----
  function markMore(memo) {
    var below = memo.scrollTop + memo.clientHeight < memo.scrollHeight - 1;
    memo.classList.toggle("more-below", below);
    memo.classList.toggle("more-above", memo.scrollTop > 0);
  }
  ["Memo1", "Memo2"].forEach(function (id) {
    var memo = $(id);
    memo.addEventListener("scroll", function () { markMore(memo); }, { passive: true });
    memo.addEventListener("input", function () { markMore(memo); });
    if (window.ResizeObserver) new ResizeObserver(function () { markMore(memo); }).observe(memo);
  });

  return { fit: fit, scale: function () { return scale; }, panelChanged: markMore };
})();
