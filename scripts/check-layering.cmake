# Fails when a file includes what its folder may not see:
#   core/        core/ and platform/ headers; no toolkit or system library of a desktop
#   platform/    platform/ headers only; no toolkit or system library of a desktop
#   linux/dbus/  itself, the GLib handles of linux/runtime/ and the call counter interface
# Run by the build (cmake -DSOURCE_DIR=computer-use -DSTAMP=file -P check-layering.cmake).

set(desktop_libraries "^(X11|xcb|glib|gio|gobject|gtk|gdk|atspi|at-spi|cairo|pango|tesseract|leptonica|dbus|libyuv|spng|turbojpeg|xkbcommon)")
set(allowed_core "^(core|platform)/")
set(allowed_platform "^platform/")
set(allowed_dbus "^(linux/(dbus/|runtime/glib_)|platform/call_counter.hpp$)")

set(faults "")
foreach(room core platform dbus)
    if(room STREQUAL "dbus")
        set(folder linux/dbus)
    else()
        set(folder ${room})
    endif()
    file(GLOB_RECURSE files "${SOURCE_DIR}/${folder}/*.[ch]pp")
    foreach(file IN LISTS files)
        file(STRINGS "${file}" includes REGEX "^[ \t]*#[ \t]*include")
        foreach(line IN LISTS includes)
            if(line MATCHES "include[ \t]*\"([^\"]+)\"")
                if(NOT CMAKE_MATCH_1 MATCHES "${allowed_${room}}")
                    string(APPEND faults "  ${file}: ${line}\n")
                endif()
            elseif(line MATCHES "include[ \t]*<([^>]+)>")
                if(NOT room STREQUAL "dbus" AND CMAKE_MATCH_1 MATCHES "${desktop_libraries}")
                    string(APPEND faults "  ${file}: ${line}\n")
                endif()
            endif()
        endforeach()
    endforeach()
endforeach()

if(faults)
    message(FATAL_ERROR "These includes cross a folder's boundary:\n${faults}")
endif()
file(WRITE "${STAMP}" "")
