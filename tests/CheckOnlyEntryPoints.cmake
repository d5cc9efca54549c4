# Fails when an object defines external symbols other than the names in ALLOWED (each a
# substring of the demangled name): inline and template code defined there would be one
# copy among many, which the linker may pick for the whole program.
foreach (object IN LISTS OBJECTS)
    execute_process (COMMAND "${NM}" --defined-only --extern-only --demangle "${object}"
                     OUTPUT_VARIABLE symbols RESULT_VARIABLE result)
    if (NOT result EQUAL 0)
        message (FATAL_ERROR "${NM} could not read ${object}")
    endif()

    string (REPLACE "\n" ";" lines "${symbols}")
    set (found "")
    foreach (line IN LISTS lines)
        set (allowed FALSE)
        foreach (name IN LISTS ALLOWED)
            string (FIND "${line}" "${name}" at)
            if (NOT at EQUAL -1)
                set (allowed TRUE)
            endif()
        endforeach()
        if (line AND NOT allowed)
            string (APPEND found "\n  ${line}")
        endif()
    endforeach()

    if (found)
        message (FATAL_ERROR "${object} defines more than its entry points:${found}")
    endif()
    message (STATUS "${object}: only its entry points")
endforeach()
