# Removes what the last cmake --install of a build folder installed, as the
# list that install wrote names it (each file where it went, DESTDIR
# included), then the folders of the documents that it leaves empty, and the
# list itself. bin/ and the manual page folders are shared with other
# programs and stay. A package made with cpack in the same folder writes no
# such list, so its files are never taken for the install's.
# Run as: cmake --build BUILD --target uninstall, or as
# cmake -DLIST=BUILD/install_list.txt -DDOC_DIR=share/doc/tack -P uninstall.cmake
if(NOT EXISTS "${LIST}")
    message(FATAL_ERROR "Nothing to remove: no cmake --install of this build folder is recorded "
                        "(${LIST} is missing; cmake --install writes it, and this removes it)")
endif()
file(STRINGS "${LIST}" installed)
set(folders)
foreach(file IN LISTS installed)
    if(IS_SYMLINK "${file}" OR EXISTS "${file}")
        message(STATUS "Removing: ${file}")
        file(REMOVE "${file}")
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
    file(GLOB left "${folder}/*" "${folder}/.*")
    if(IS_DIRECTORY "${folder}" AND NOT left)
        message(STATUS "Removing: ${folder}/")
        file(REMOVE_RECURSE "${folder}")  # empty, as just seen
    endif()
endforeach()
file(REMOVE "${LIST}")
