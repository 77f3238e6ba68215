; A small three-voice music player shared by the example tunes.
;
; Before including it, define CLOCK_HZ (985248 for PAL, 1022727 for NTSC);
; the note frequency table is computed from it. The tune supplies
; songTable: per song 8 bytes, !byte frames-per-row, 0 and the three
; voices' order lists as !word (see +song below), and the song data
; (patternsLo/patternsHi, the instrument tables ins*, wtWave/wtNote).
;
;   player_init: A = song index (0 = first song)
;   player_play: one frame
;
; Order list bytes: a pattern number ($00-$7F); $D0-$EF transposes the
; following patterns by (byte - $E0) semitones; $FF starts the list again.
; Pattern bytes: $00-$5F a note (C-0 = 0, A-4 = 57) lasting the current
; duration; $60-$7F duration = (byte AND $1F) + 1 rows; $80-$8F instrument;
; $FD a rest (gate off) of the current duration; $FF end of pattern.
;
; Every note starts with a hard restart inside one play call: the control
; register is first written with the test bit and the gate clear, then the
; envelope registers, then the waveform with the gate set. Per frame a voice
; runs its instrument's wave table (waveform and note offset per frame, which
; gives arpeggios and drum sounds), a delayed vibrato, and a pulse-width
; sweep; one global filter sweep moves the cut-off up and down.

ptr         = $fb                   ; pattern read pointer
optr        = $fd                   ; order list read pointer
VIB_DELAY   = 10                    ; frames before the vibrato sets in
PW_SPEED    = $20                   ; pulse width change per frame
FILTER_LOW  = $10
FILTER_HIGH = $90

!macro song .speed, .order0, .order1, .order2 {
    !byte .speed, 0
    !word .order0, .order1, .order2
}

!zone player_init
player_init:
    asl
    asl
    asl
    tay
    lda songTable,y
    sta speed
    ldx #0
-   lda songTable+2,y
    sta ordlo,x
    lda songTable+3,y
    sta ordhi,x
    iny
    iny
    inx
    cpx #3
    bne -

    ldx #2
-   lda #0
    sta ordpos,x
    sta transp,x
    sta ins,x
    sta wave,x
    sta curnote,x
    sta vib,x
    lda #1
    sta rowleft,x
    sta dur,x
    lda #$ff
    sta wtpos,x
    lda #$fe
    sta gate,x
    jsr nextPattern
    lda ptr
    sta patlo,x
    lda ptr+1
    sta pathi,x
    dex
    bpl -

    lda #0
    ldx #$14
-   sta $d400,x
    dex
    bpl -
    sta tick
    sta fdir
    lda #FILTER_LOW
    sta cutoff
    sta $d416
    lda #$f2                        ; resonance 15, filter on voice 2 (the bass)
    sta $d417
    lda #$1f                        ; low-pass, volume 15
    sta $d418
    rts

!zone player_play
player_play:
    dec tick
    bpl .effects
    ldx speed
    dex
    stx tick
    ldx #2
-   dec rowleft,x
    bne +
    jsr fetch
+   dex
    bpl -
.effects:
    ldx #2
-   jsr voiceFrame
    dex
    bpl -
    jmp filterFrame

; Reads the voice's pattern up to its next note or rest. X = voice.
!zone fetch
fetch:
    lda patlo,x
    sta ptr
    lda pathi,x
    sta ptr+1
    ldy #0
.next:
    lda (ptr),y
    iny
    cmp #$60
    bcc .note
    cmp #$80
    bcc .duration
    cmp #$90
    bcc .instrument
    cmp #$fd
    beq .rest
    jsr nextPattern                 ; $FF: end of pattern
    jmp .next
.duration:
    and #$1f
    clc
    adc #1
    sta dur,x
    jmp .next
.instrument:
    and #$0f
    sta ins,x
    jmp .next
.rest:
    lda #$fe
    sta gate,x
    jmp .done
.note:
    clc
    adc transp,x
    sta note,x
    lda #$ff
    sta gate,x
    jsr startNote
.done:
    tya
    clc
    adc ptr
    sta patlo,x
    lda ptr+1
    adc #0
    sta pathi,x
    lda dur,x
    sta rowleft,x
    rts

; Points ptr at the voice's next pattern, Y = 0. X = voice.
!zone nextPattern
nextPattern:
    lda ordlo,x
    sta optr
    lda ordhi,x
    sta optr+1
.again:
    ldy ordpos,x
    lda (optr),y
    inc ordpos,x
    cmp #$ff
    bne +
    lda #0
    sta ordpos,x
    beq .again
+   cmp #$d0
    bcc +
    sec
    sbc #$e0
    sta transp,x
    jmp .again
+   tay
    lda patternsLo,y
    sta ptr
    lda patternsHi,y
    sta ptr+1
    ldy #0
    rts

; Hard restart and instrument set-up of a new note. X = voice; keeps X, Y.
!zone startNote
startNote:
    sty savey
    stx voice
    ldy sidOffset,x
    lda #$08                        ; test bit, gate clear
    sta $d404,y
    lda ins,x
    tax
    lda insAD,x
    sta $d405,y
    lda insSR,x
    sta $d406,y
    lda insPulse,x
    sta tmp
    lda insVibrato,x
    sta tmp+1
    lda insWave,x
    ldx voice
    sta wtpos,x
    lda tmp
    sta pwhi,x
    lda tmp+1
    sta vib,x
    lda #0
    sta pwlo,x
    sta pwdir,x
    sta vibcnt,x
    sta vibdir,x
    sta voffl,x
    sta voffh,x
    lda #1
    sta vibstep,x
    ldy savey
    rts

; Wave table, vibrato, pulse sweep and the SID writes of one voice. X = voice.
!zone voiceFrame
voiceFrame:
    ldy wtpos,x
    bmi .held
    lda wtWave,y
    cmp #$ff
    bne .entry
    lda wtNote,y                    ; $FF: jump to the entry in wtNote
    bmi .stop                       ; ($FF: stay on the last entry)
    tay
    lda wtWave,y
.entry:
    sta wave,x
    lda wtNote,y
    bmi .absolute
    clc
    adc note,x
    jmp .setNote
.absolute:
    and #$7f
.setNote:
    sta curnote,x
    iny
    tya
    sta wtpos,x
    jmp .held
.stop:
    lda #$ff
    sta wtpos,x
.held:
    ldy curnote,x
    lda freqLo,y
    sta flo
    lda freqHi,y
    sta fhi
    lda vib,x
    beq .setFrequency
    lda vibcnt,x
    cmp #VIB_DELAY
    bcs .vibrato
    inc vibcnt,x
    jmp .setFrequency
.vibrato:                           ; triangle of +-1/4 semitone, 8 frames
    lda freqLo+1,y
    sec
    sbc flo
    sta dlo
    lda freqHi+1,y
    sbc fhi
    lsr
    ror dlo
    lsr
    ror dlo
    sta dhi
    lda vibdir,x
    bne .down
    lda voffl,x
    clc
    adc dlo
    sta voffl,x
    lda voffh,x
    adc dhi
    sta voffh,x
    jmp .turn
.down:
    lda voffl,x
    sec
    sbc dlo
    sta voffl,x
    lda voffh,x
    sbc dhi
    sta voffh,x
.turn:
    dec vibstep,x
    bne .apply
    lda #2
    sta vibstep,x
    lda vibdir,x
    eor #1
    sta vibdir,x
.apply:
    lda flo
    clc
    adc voffl,x
    sta flo
    lda fhi
    adc voffh,x
    sta fhi
.setFrequency:
    ldy sidOffset,x
    lda flo
    sta $d400,y
    lda fhi
    sta $d401,y
    lda pwdir,x
    bne .pulseDown
    lda pwlo,x
    clc
    adc #PW_SPEED
    sta pwlo,x
    lda pwhi,x
    adc #0
    sta pwhi,x
    cmp #$0e
    bcc .setPulse
    inc pwdir,x
    bne .setPulse
.pulseDown:
    lda pwlo,x
    sec
    sbc #PW_SPEED
    sta pwlo,x
    lda pwhi,x
    sbc #0
    sta pwhi,x
    cmp #$02
    bcs .setPulse
    dec pwdir,x
.setPulse:
    lda pwlo,x
    sta $d402,y
    lda pwhi,x
    sta $d403,y
    lda wave,x
    and gate,x
    sta $d404,y
    rts

!zone filterFrame
filterFrame:
    lda fdir
    bne .down
    inc cutoff
    lda cutoff
    cmp #FILTER_HIGH
    bcc .set
    inc fdir
    bne .set
.down:
    dec cutoff
    lda cutoff
    cmp #FILTER_LOW
    bcs .set
    dec fdir
.set:
    lda cutoff
    sta $d416
    rts

sidOffset:
    !byte 0, 7, 14

; Equal-tempered note frequencies in SID units (Hz * 2^24 / CPU clock),
; A-4 = 440 Hz, clamped to the 16-bit register; one spare entry for the
; vibrato's look at the next note.
!zone freq
freqLo:
    !for .n, 0, 96 {
        !set .f = int(440.0 * 2.0 ^ ((.n - 57) / 12.0) * 16777216.0 / CLOCK_HZ + 0.5)
        !if .f > $ffff { !set .f = $ffff }
        !byte <.f
    }
freqHi:
    !for .n, 0, 96 {
        !set .f = int(440.0 * 2.0 ^ ((.n - 57) / 12.0) * 16777216.0 / CLOCK_HZ + 0.5)
        !if .f > $ffff { !set .f = $ffff }
        !byte >.f
    }

; Working storage (set by player_init).
speed:   !byte 0
tick:    !byte 0
cutoff:  !byte 0
fdir:    !byte 0
voice:   !byte 0
savey:   !byte 0
tmp:     !byte 0, 0
flo:     !byte 0
fhi:     !byte 0
dlo:     !byte 0
dhi:     !byte 0
ordlo:   !byte 0, 0, 0
ordhi:   !byte 0, 0, 0
ordpos:  !byte 0, 0, 0
patlo:   !byte 0, 0, 0
pathi:   !byte 0, 0, 0
rowleft: !byte 0, 0, 0
dur:     !byte 0, 0, 0
ins:     !byte 0, 0, 0
transp:  !byte 0, 0, 0
note:    !byte 0, 0, 0
curnote: !byte 0, 0, 0
gate:    !byte 0, 0, 0
wave:    !byte 0, 0, 0
wtpos:   !byte 0, 0, 0
pwlo:    !byte 0, 0, 0
pwhi:    !byte 0, 0, 0
pwdir:   !byte 0, 0, 0
vib:     !byte 0, 0, 0
vibcnt:  !byte 0, 0, 0
vibdir:  !byte 0, 0, 0
vibstep: !byte 0, 0, 0
voffl:   !byte 0, 0, 0
voffh:   !byte 0, 0, 0
