; Tables of the Sidplayer routine.

; Frequency register values of the twelve half steps of octave 7, as 17-bit
; numbers (low, high, top bit); octave n is octave 7 shifted right 7 - n
; times, which gives exactly floor(f * 2^24 / clock) for every note, with
; f = 440 Hz * 2^((n - 57) / 12). Entries 0-11 are tuned to the NTSC clock
; (1022727 Hz), as the Sidplayer's own table is; entries 12-23 to the PAL
; clock (985248 Hz), used on PAL machines so that the music sounds at its
; pitch there too. Only the PAL B-7 needs the top bit; it is played as $FFFF.
freq_lo
        !byte <34334, <36376, <38539, <40830, <43258, <45831, <48556, <51443, <54502, <57743, <61177, <64814
        !byte <35640, <37759, <40005, <42384, <44904, <47574, <50403, <53400, <56575, <59940, <63504, <1744
freq_hi
        !byte >34334, >36376, >38539, >40830, >43258, >45831, >48556, >51443, >54502, >57743, >61177, >64814
        !byte >35640, >37759, >40005, >42384, >44904, >47574, >50403, >53400, >56575, >59940, >63504, >1744
freq_top
        !byte 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0
        !byte 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1

; Half steps above C of the note letters 1-7 (C D E F G A B); 0 is a rest.
letter_semitones
        !byte 0, 0, 2, 4, 5, 7, 9, 11

; Half steps of the accidental in bits 7-6 of the pitch byte:
; 00 (not used by the editor) and 10 natural, 01 sharp, 11 flat.
accidental_semitones
        !byte 0, 1, 0, $FF

; Half steps of the octaves 0-7 (the pitch byte stores 7 - octave).
octave_semitones
        !byte 84, 72, 60, 48, 36, 24, 12, 0

; SID register offset of each voice.
voice_sid_offset
        !byte 0, 7, 14
