# Turns a data file into a C++ source holding its bytes, so the program needs no files but the model file.
# A missing file embeds as an empty mesh (6 zero bytes) with a warning, so a partial checkout still builds.

function(_embed_generate out_var input symbol kind)
    set(out ${CMAKE_BINARY_DIR}/embedded/${symbol}.cpp)
    set(depends ${CMAKE_SOURCE_DIR}/cmake/embed_file.cmake)
    if(EXISTS ${input})
        list(APPEND depends ${input})
    else()
        message(WARNING "${input} is missing: embedding an empty mesh")
    endif()
    add_custom_command(OUTPUT ${out}
        COMMAND ${CMAKE_COMMAND} -DINPUT=${input} -DOUTPUT=${out} -DSYMBOL=${symbol} -DKIND=${kind}
                -P ${CMAKE_SOURCE_DIR}/cmake/embed_file.cmake
        DEPENDS ${depends}
        COMMENT "Embedding ${input}")
    set(${out_var} ${out} PARENT_SCOPE)
endfunction()

function(embed_binary out_var input symbol)
    _embed_generate(out ${input} ${symbol} bytes)
    set(${out_var} ${out} PARENT_SCOPE)
endfunction()

function(embed_texture out_var input symbol)
    _embed_generate(out ${input} ${symbol} texels)
    set(${out_var} ${out} PARENT_SCOPE)
endfunction()
