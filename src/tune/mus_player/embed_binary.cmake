# Turns a binary file into a C++ source that defines one byte array.
#   cmake -DINPUT=file.bin -DOUTPUT=file.cpp -DNAME=symbol -DHEADER=path.h
#         -DLENGTH=n [-DLOAD=hhhh] -P embed_binary.cmake
# The array gets the load address (LOAD in hexadecimal, C000 when not given)
# in front of the bytes, low byte first; LENGTH is the exact number of bytes
# the binary must have.
if(NOT DEFINED LOAD)
    set(LOAD "c000")
endif()
string(TOLOWER "${LOAD}" load)
string(SUBSTRING "${load}" 0 2 load_high)
string(SUBSTRING "${load}" 2 2 load_low)
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
if(NOT size EQUAL LENGTH)
    message(FATAL_ERROR "${INPUT} has ${size} bytes, expected ${LENGTH}")
endif()
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n    "
       bytes "${bytes}")
file(WRITE "${OUTPUT}"
"// Generated from ${INPUT} by embed_binary.cmake; do not edit.
#include \"${HEADER}\"

const std::uint8_t resonote::${NAME}[${LENGTH} + 2] = {
    0x${load_low}, 0x${load_high},
    ${bytes}
};
")
