# Runs draw_icons twice into fresh folders and compares both runs with each other and with the
# committed images.
set(files web/icono.png icons/32x32.png icons/128x128.png icons/128x128@2x.png icons/icon.ico
          icons/icon.icns)

file(REMOVE_RECURSE ${WORK_DIR})
foreach(run a b)
    file(MAKE_DIRECTORY ${WORK_DIR}/${run}/web ${WORK_DIR}/${run}/icons)
    execute_process(COMMAND ${DRAW_ICONS} ${WORK_DIR}/${run}/web ${WORK_DIR}/${run}/icons
                    RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
        message(FATAL_ERROR "draw_icons failed: ${status}")
    endif()
endforeach()

set(failed FALSE)
foreach(file ${files})
    foreach(other ${WORK_DIR}/b/${file} ${SOURCE_DIR}/${file})
        execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${WORK_DIR}/a/${file} ${other}
                        RESULT_VARIABLE differ)
        if(NOT differ EQUAL 0)
            message(SEND_ERROR "${file}: ${WORK_DIR}/a/${file} differs from ${other}")
            set(failed TRUE)
        endif()
    endforeach()
endforeach()
if(failed)
    message(FATAL_ERROR "drawn images are not reproducible or not the committed ones "
                        "(rebuild them with the draw-icons target)")
endif()
message(STATUS "${files}: identical in two runs and in the source tree")
