# Assembles the Sidplayer music routine with acme and compiles its bytes into
# resonote_tune (included from src/CMakeLists.txt after the tune module).
find_program(ACME_EXECUTABLE acme REQUIRED)
set(mus_player_dir ${CMAKE_CURRENT_LIST_DIR})
set(mus_player_bin ${CMAKE_CURRENT_BINARY_DIR}/mus_player/mus_player.bin)
set(mus_player_cpp ${CMAKE_CURRENT_BINARY_DIR}/mus_player/mus_player_image.cpp)
file(GLOB mus_player_sources CONFIGURE_DEPENDS ${mus_player_dir}/*.asm)
add_custom_command(
    OUTPUT ${mus_player_bin}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_CURRENT_BINARY_DIR}/mus_player
    COMMAND ${ACME_EXECUTABLE} --format plain -I ${mus_player_dir}
            -o ${mus_player_bin} ${mus_player_dir}/mus_player.asm
    WORKING_DIRECTORY ${mus_player_dir}
    DEPENDS ${mus_player_sources}
    COMMENT "Assembling the Sidplayer music routine"
    VERBATIM)
add_custom_command(
    OUTPUT ${mus_player_cpp}
    COMMAND ${CMAKE_COMMAND} -DINPUT=${mus_player_bin} -DOUTPUT=${mus_player_cpp}
            -DNAME=musPlayerImage -DHEADER=tune/mus_player/mus_player_image.h -DLENGTH=3247
            -P ${mus_player_dir}/embed_binary.cmake
    DEPENDS ${mus_player_bin} ${mus_player_dir}/embed_binary.cmake
    COMMENT "Embedding the Sidplayer music routine"
    VERBATIM)
target_sources(resonote_tune PRIVATE ${mus_player_cpp})
