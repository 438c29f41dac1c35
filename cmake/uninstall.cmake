# Removes what a cmake --install installed, as its manifest lists it, and then
# the folders of the documents that it leaves empty. bin/ and the manual page
# folders are shared with other programs and stay.
# Run as: cmake --build BUILD --target uninstall, or as
# cmake -DMANIFEST=FILE -DDOC_DIR=share/doc/tack -P uninstall.cmake
set(manifest ${MANIFEST})
if(NOT EXISTS ${manifest})
    message(FATAL_ERROR "Nothing to remove: ${manifest} is missing (cmake --install writes it)")
endif()
file(STRINGS ${manifest} installed)
set(folders)
foreach(file IN LISTS installed)
    if(IS_SYMLINK "$ENV{DESTDIR}${file}" OR EXISTS "$ENV{DESTDIR}${file}")
        message(STATUS "Removing: $ENV{DESTDIR}${file}")
        file(REMOVE "$ENV{DESTDIR}${file}")
    endif()
    # Every folder from the file's own up to the documents' folder itself.
    get_filename_component(folder "${file}" DIRECTORY)
    while(folder MATCHES "/${DOC_DIR}(/|$)")
        list(APPEND folders "${folder}")
        get_filename_component(folder "${folder}" DIRECTORY)
    endwhile()
endforeach()
# The deepest first, so that a folder is empty when its turn comes.
list(REMOVE_DUPLICATES folders)
list(SORT folders ORDER DESCENDING)
foreach(folder IN LISTS folders)
    file(GLOB left "$ENV{DESTDIR}${folder}/*" "$ENV{DESTDIR}${folder}/.*")
    if(IS_DIRECTORY "$ENV{DESTDIR}${folder}" AND NOT left)
        message(STATUS "Removing: $ENV{DESTDIR}${folder}/")
        file(REMOVE_RECURSE "$ENV{DESTDIR}${folder}")  # empty, as just seen
    endif()
endforeach()
