; PSID version 2 header for the example tunes.
;
; The header fields are big-endian; the load address is left 0 in the header
; and stored little-endian as the first two data bytes, the form most PSID
; files use. The macro places the header just below the load address, so the
; code that follows assembles at the load address with no !pseudopc block.
;
;   +psid_header load, init, play, songs, startSong, speedBits, flags,
;                "title", "author", "released"
;
; speedBits: bit n set = song n+1 runs from CIA 1 timer A, clear = vertical
; blank. flags: PSID_PAL or PSID_NTSC (both also say "6581").

PSID_PAL  = %00010100               ; clock PAL, SID model 6581
PSID_NTSC = %00011000               ; clock NTSC, SID model 6581

!macro psid_text32 .text {
.start
    !text .text
    !fill 32 - (* - .start), 0      ; at most 31 characters and a NUL
}

!macro psid_header .load, .init, .play, .songs, .startSong, .speedBits, .flags, .title, .author, .released {
    * = .load - 126
    !text "PSID"
    !be16 2                         ; version
    !be16 124                       ; data offset
    !be16 0                         ; load address: taken from the data
    !be16 .init
    !be16 .play
    !be16 .songs
    !be16 .startSong
    !be32 .speedBits
    +psid_text32 .title
    +psid_text32 .author
    +psid_text32 .released
    !be16 .flags
    !byte 0                         ; relocation start page: none
    !byte 0                         ; relocation page count
    !be16 0                         ; reserved
    !word .load                     ; the load address, little-endian
}
