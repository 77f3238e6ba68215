# Assembles Resonote's KERNAL entry routines with acme and compiles their
# bytes into resonote_c64 (included from src/CMakeLists.txt after the c64
# module).
find_program(ACME_EXECUTABLE acme REQUIRED)
set(kernal_dir ${CMAKE_CURRENT_LIST_DIR})
set(kernal_bin ${CMAKE_CURRENT_BINARY_DIR}/kernal/kernal.bin)
set(kernal_cpp ${CMAKE_CURRENT_BINARY_DIR}/kernal/kernal_image.cpp)
add_custom_command(
    OUTPUT ${kernal_bin}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/kernal
    COMMAND ${ACME_EXECUTABLE} --format plain -o ${kernal_bin} ${kernal_dir}/kernal.asm
    WORKING_DIRECTORY ${kernal_dir}
    DEPENDS ${kernal_dir}/kernal.asm
    COMMENT "Assembling the KERNAL entry routines"
    VERBATIM)
add_custom_command(
    OUTPUT ${kernal_cpp}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${kernal_bin} -DOUTPUT=${kernal_cpp}
            -DNAME=kernalImage -DHEADER=c64/kernal/kernal_image.h -DLENGTH=8192 -DLOAD=E000
            -P ${PROJECT_SOURCE_DIR}/src/tune/mus_player/embed_binary.cmake
    DEPENDS ${kernal_bin} ${PROJECT_SOURCE_DIR}/src/tune/mus_player/embed_binary.cmake
    COMMENT "Embedding the KERNAL entry routines"
    VERBATIM)
target_sources(resonote_c64 PRIVATE ${kernal_cpp})
