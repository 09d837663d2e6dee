# What the message catalog is made from: the sources whose wording is marked for translation,
# and how xgettext finds the marks. Shared by the catalog's build and its completeness test.
set(TESMIRA_CATALOG_SOURCES
  ${PROJECT_SOURCE_DIR}/trace/trace.cpp
  ${PROJECT_SOURCE_DIR}/trace/summary.cpp
  ${PROJECT_SOURCE_DIR}/trace/anatomy_text.cpp
  ${PROJECT_SOURCE_DIR}/view/last_computation.cpp
  ${PROJECT_SOURCE_DIR}/view/added_words.cpp
  ${PROJECT_SOURCE_DIR}/view/link.cpp
)
set(TESMIRA_XGETTEXT_ARGS
  --language=C++ --from-code=UTF-8 --no-wrap --sort-by-file
  --keyword= --keyword=Tr --keyword=TrCount:1,2 --keyword=TrIn:1c,2 --keyword=TESMIRA_MESSAGE
  --package-name=tesmira --package-version=${PROJECT_VERSION}
  --msgid-bugs-address=https://tesmira.org/issues
)
set(TESMIRA_CATALOG_LANGUAGES cs)
