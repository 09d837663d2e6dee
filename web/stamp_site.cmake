# Names each of the page's own scripts and styles in index.html with a version, the start of its
# hash: a browser that kept a file in a cache of its own (its memory cache serves a script again
# without asking the worker) must load a changed one under a new name. Run on every build, after
# the site and the core are written; it rewrites only what changed.
#   cmake -DSITE=... -P stamp_site.cmake
file(READ ${SITE}/index.html page)
set(stamped "${page}")
foreach(name tesmira.css layout.css core-stream.js tesmira-core.js page_layout.js tesmira.js)
  if(EXISTS ${SITE}/${name})
    file(SHA256 ${SITE}/${name} hash)
    string(SUBSTRING ${hash} 0 12 hash)
    string(REPLACE "." "\\." pattern ${name})
    string(REGEX REPLACE "(src|href)=\"${pattern}(\\?v=[0-9a-f]+)?\"" "\\1=\"${name}?v=${hash}\""
           stamped "${stamped}")
  endif()
endforeach()
if(NOT stamped STREQUAL page)
  file(WRITE ${SITE}/index.html "${stamped}")
endif()
