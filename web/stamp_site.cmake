# Names each of the page's own files with a version, the start of its hash: the fonts in the
# styles, the core's module in the script that fetches it, the scripts and styles in index.html,
# and all of them in the worker's list of what it keeps (so a new build installs a new worker).
# A browser that kept a file in a cache of its own (its memory cache serves a script
# again without asking the worker) must load a changed one under a new name, and the worker
# serves a named version from its cache without asking the server. Run on every build, after the
# site and the core are written; it rewrites only what changed, and a file's own names before its
# hash is taken.
#   cmake -DSITE=... -P stamp_site.cmake
function(stamp file names)
  if(NOT EXISTS ${SITE}/${file})
    return()
  endif()
  file(READ ${SITE}/${file} text)
  set(stamped "${text}")
  foreach(name ${names})
    if(EXISTS ${SITE}/${name})
      file(SHA256 ${SITE}/${name} hash)
      string(SUBSTRING ${hash} 0 12 hash)
      string(REPLACE "." "\\." pattern ${name})
      string(REGEX REPLACE "(src=|href=|[[(,][ \n]*)\"${pattern}(\\?v=[0-9a-f]+)?\""
             "\\1\"${name}?v=${hash}\"" stamped "${stamped}")
    endif()
  endforeach()
  if(NOT stamped STREQUAL text)
    file(WRITE ${SITE}/${file} "${stamped}")
  endif()
endfunction()
stamp(tesmira.css "fonts/sans.ttf;fonts/sans-bold.ttf;fonts/mono.ttf")
stamp(core-stream.js "tesmira-core.wasm")
set(own tesmira.css layout.css core-stream.js tesmira-core.js page_layout.js tesmira.js)
stamp(index.html "${own}")
stamp(sw.js "${own};tesmira-core.wasm;fonts/sans.ttf;fonts/sans-bold.ttf;fonts/mono.ttf")
