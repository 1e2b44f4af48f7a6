# The project's .cpp files whose compiled code can change with a macro: those
# that name it, or include (through any chain of the project's own headers) a
# header that names it. A build that compiles only these once more with the
# macro set otherwise takes the rest from the shared code, whose objects are
# the same either way.
#
# Includes are resolved against the including file's folder, then against
# the folders in the root list. An #include inside an #if counts as well, so
# the list may hold a file too many, never one too few.
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    cmake_minimum_required(VERSION 3.22)
endif()
function(korvelle_macro_dependent_sources macro out_var)
    cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "ROOTS;FILES")
    set(reached)
    set(index 0)
    foreach(file IN LISTS arg_FILES)
        file(STRINGS "${file}" lines REGEX "${macro}|^[ \t]*#[ \t]*include[ \t]*[\"<]")
        set(includes_${index})
        foreach(line IN LISTS lines)
            if(line MATCHES "${macro}")
                list(APPEND reached "${file}")
            endif()
            if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]+)[\">]")
                set(name "${CMAKE_MATCH_1}")
                get_filename_component(folder "${file}" DIRECTORY)
                foreach(base IN ITEMS "${folder}" ${arg_ROOTS})
                    get_filename_component(included "${base}/${name}" ABSOLUTE)
                    if(EXISTS "${included}")
                        list(APPEND includes_${index} "${included}")
                        break()
                    endif()
                endforeach()
            endif()
        endforeach()
        math(EXPR index "${index} + 1")
    endforeach()

    # Whatever includes a reached file is reached, until nothing more is.
    list(REMOVE_DUPLICATES reached)
    set(grown TRUE)
    while(grown)
        set(grown FALSE)
        set(index 0)
        foreach(file IN LISTS arg_FILES)
            if(NOT file IN_LIST reached)
                foreach(included IN LISTS includes_${index})
                    if(included IN_LIST reached)
                        list(APPEND reached "${file}")
                        set(grown TRUE)
                        break()
                    endif()
                endforeach()
            endif()
            math(EXPR index "${index} + 1")
        endforeach()
    endwhile()

    list(FILTER reached INCLUDE REGEX "\\.cpp$")
    list(SORT reached)
    set(${out_var} "${reached}" PARENT_SCOPE)
endfunction()

# As a script (cmake -P), a test: the list that the build was configured with
# (EXPECTED, a file) is still the list that the sources give now. An include
# added or removed since does not make CMake configure again by itself.
if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
    file(GLOB_RECURSE files "${SOURCE_DIR}/*.cpp" "${SOURCE_DIR}/*.h")
    korvelle_macro_dependent_sources("${MACRO}" current ROOTS "${SOURCE_DIR}" FILES ${files})
    list(FILTER current EXCLUDE REGEX "${EXCLUDE}")
    file(STRINGS "${EXPECTED}" configured)
    if(NOT current STREQUAL configured)
        set(added "${current}")
        set(removed "${configured}")
        list(REMOVE_ITEM added ${configured})
        list(REMOVE_ITEM removed ${current})
        message(FATAL_ERROR "The sources that depend on ${MACRO} changed since the build was configured "
                            "(now also: ${added}; no longer: ${removed}): configure the build folder "
                            "again (cmake -S <checkout> -B <build folder>) and build.")
    endif()
    list(LENGTH current count)
    message(STATUS "${count} sources depend on ${MACRO}, as configured")
endif()
