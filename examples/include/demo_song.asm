; The example tunes' music: an A minor piece over Am - F - C - G, 16 bars of
; 16 rows (about 30 s at 6 frames per row and 50 Hz), and a short C major
; jingle and a drum loop for the tune with several songs.
;
; Voice 1 plays arpeggio chords (intro and outro) and a pulse lead with
; vibrato; voice 2 a filtered sawtooth bass, transposed per chord; voice 3
; the drums: kick (noise click, then a triangle falling in pitch), snare
; (noise and pulse) and hi-hat (short noise).

; Instruments
I_LEAD  = $80
I_MINOR = $81
I_MAJOR = $82
I_BASS  = $83
I_KICK  = $84
I_SNARE = $85
I_HAT   = $86
D1  = $60                           ; durations in rows
D2  = $61
D4  = $63
D6  = $65
D16 = $6f
REST = $fd
END  = $ff

;                 lead minor major bass kick snare hat
insAD:      !byte $09, $04, $04, $09, $08, $08, $03
insSR:      !byte $a9, $a8, $a8, $a9, $00, $00, $00
insPulse:   !byte $08, $04, $04, $08, $08, $08, $08
insVibrato: !byte 1,   0,   0,   0,   0,   0,   0
insWave:    !byte 0,   2,   6,   10,  12,  20,  26

; Wave table: waveform (with gate) and note per frame; notes below $80 are
; offsets from the played note, $80 + n is the absolute note n. $FF in
; wtWave jumps to the entry in wtNote ($FF there: hold the last entry).
wtWave:
    !byte $41, $ff                                  ; 0 lead
    !byte $41, $41, $41, $ff                        ; 2 minor chord
    !byte $41, $41, $41, $ff                        ; 6 major chord
    !byte $21, $ff                                  ; 10 bass
    !byte $81, $11, $11, $11, $11, $11, $10, $ff    ; 12 kick
    !byte $81, $41, $81, $81, $80, $ff              ; 20 snare
    !byte $81, $80, $ff                             ; 26 hi-hat
wtNote:
    !byte 0, $ff
    !byte 0, 3, 7, 2
    !byte 0, 4, 7, 6
    !byte 0, $ff
    !byte $80+60, $80+40, $80+34, $80+30, $80+26, $80+22, $80+20, $ff
    !byte $80+76, $80+44, $80+70, $80+66, $80+64, $ff
    !byte $80+92, $80+92, $ff

patternsLo: !byte <patChords, <patMelodyA, <patMelodyB, <patBass, <patDrumIntro, <patDrums, <patDrumFill, <patJingle, <patSilence
patternsHi: !byte >patChords, >patMelodyA, >patMelodyB, >patBass, >patDrumIntro, >patDrums, >patDrumFill, >patJingle, >patSilence

; Notes: C-0 = 0, so G-3 = 43, A-3 = 45, C-5 = 60, A-4 = 57.
patChords:                          ; Am F C G, a bar each
    !byte I_MINOR, D16, 45, I_MAJOR, 41, 48, 43, END
patMelodyA:
    !byte I_LEAD, D4, 64, D2, 57, 60, D4, 64, D2, 62, 60
    !byte D4, 62, D2, 60, 57, D6, 60, D2, REST
    !byte D4, 60, D2, 64, 67, D4, 64, D2, 62, 60
    !byte D6, 62, D2, 59, D6, 55, D2, REST, END
patMelodyB:
    !byte I_LEAD, D2, 64, 64, D4, 69, D2, 67, 64, D4, 60
    !byte D4, 65, D2, 64, 62, D4, 60, 57
    !byte D2, 55, 60, 64, 67, D4, 64, 60
    !byte D6, 62, D2, 59, 62, 59, D4, 55, END
patBass:                            ; one bar on A; the order list transposes
    !byte I_BASS, D2, 21, 21, 33, 21, 28, 21, 33, 28, END
patDrumIntro:
    !byte D2, I_KICK, 0, I_HAT, 0, 0, 0, I_KICK, 0, I_HAT, 0, I_KICK, 0, I_HAT, 0, END
patDrums:
    !byte D2, I_KICK, 0, I_HAT, 0, I_SNARE, 0, I_HAT, 0
    !byte I_KICK, 0, I_HAT, 0, I_SNARE, 0, I_HAT, 0, END
patDrumFill:
    !byte D2, I_KICK, 0, I_HAT, 0, I_SNARE, 0, I_HAT, 0, I_KICK, 0, I_HAT, 0
    !byte D1, I_SNARE, 0, 0, 0, 0, END
patJingle:                          ; two bars in C, then two bars of rest
    !byte I_LEAD, D2, 55, 60, 64, D4, 67, D2, 64, D4, 67
    !byte D2, 65, 69, 65, D4, 60, D2, 62, D4, 60
    !byte D16, REST, REST, END
patSilence:
    !byte D16, REST, END

; Order lists: pattern numbers, $D0-$EF transpose, $FF loop.
demoOrder0: !byte 0, 1, 2, 0, $ff
demoOrder1: !byte $e0, 3, $dc, 3, $e3, 3, $de, 3, $ff                   ; A F C G
demoOrder2: !byte 4, 4, 4, 4, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 5, 6, $ff
jingleOrder0: !byte 7, $ff
jingleOrder1: !byte $e3, 3, $dc, 3, $de, 3, $e3, 3, $ff                 ; C F G C
jingleOrder2: !byte 5, 5, 5, 6, $ff
silentOrder:  !byte 8, $ff
drumOrder2:   !byte 4, 5, 5, 6, $ff
