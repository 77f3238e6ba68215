; PSID headers for the example tunes: version 2, and version 3 for a tune
; with a second SID.
;
; The header fields are big-endian; the load address is left 0 in the header
; and stored little-endian as the first two data bytes, the form most PSID
; files use. The macro places the header just below the load address, so the
; code that follows assembles at the load address with no !pseudopc block.
;
;   +psid_header load, init, play, songs, startSong, speedBits, flags,
;                "title", "author", "released"
;   +psid3_header secondSid, load, init, play, songs, startSong, speedBits,
;                 flags, "title", "author", "released"
;
; speedBits: bit n set = song n+1 runs from CIA 1 timer A, clear = vertical
; blank. flags: PSID_PAL or PSID_NTSC (both also say "6581"); a version 3
; header adds PSID_SECOND_6581 for its second SID, at secondSid ($D420-$D7E0
; or $DE00-$DFE0, a multiple of $20).

PSID_PAL  = %00010100               ; clock PAL, SID model 6581
PSID_NTSC = %00011000               ; clock NTSC, SID model 6581
PSID_SECOND_6581 = %01000000        ; version 3: second SID model 6581

!macro psid_text32 .text {
.start
    !text .text
    !fill 32 - (* - .start), 0      ; at most 31 characters and a NUL
}

!macro psid_header .load, .init, .play, .songs, .startSong, .speedBits, .flags, .title, .author, .released {
    +psid_header_version 2, 0, .load, .init, .play, .songs, .startSong, .speedBits, .flags, .title, .author, .released
}

!macro psid3_header .secondSid, .load, .init, .play, .songs, .startSong, .speedBits, .flags, .title, .author, .released {
    +psid_header_version 3, ((.secondSid >> 4) & $ff) << 8, .load, .init, .play, .songs, .startSong, .speedBits, .flags, .title, .author, .released
}

; .sidWord: bytes $7A-$7B, the middle bytes of the second and third SID's
; addresses (version 3 and later; reserved, 0, in version 2).
!macro psid_header_version .version, .sidWord, .load, .init, .play, .songs, .startSong, .speedBits, .flags, .title, .author, .released {
    * = .load - 126
    !text "PSID"
    !be16 .version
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
    !be16 .sidWord
    !word .load                     ; the load address, little-endian
}
