; Two SIDs: six voices, the second SID at $D420 (PSID version 3).
;
; Exercises: a second SID's voices, envelopes, filter and volume, each SID's
; own registers. A small player of its own runs six voices from one table of
; register offsets ($00, $07, $0E on the first SID, $20, $27, $2E on the
; second), so one routine writes both chips. Every note starts with a hard
; restart inside one play call (test bit with the gate clear, then the
; envelope, then the waveform with the gate) and switches from its first
; waveform to its second after one frame; the gate is released two frames
; before the note ends.
;
; The music: Am - F - C - G, a bar of 96 frames each, looping after 4 bars
; (about 7.7 s at 50 Hz). SID 1: pulse lead, filtered sawtooth bass, drums
; (noise, then triangle). SID 2: triangle counter-melody, a band-passed
; sawtooth pad, a noise-and-pulse snare.

!source "psid_header.asm"
+psid3_header $d420, $1000, init, play, 1, 1, 0, PSID_PAL | PSID_SECOND_6581, "Resonote Stereo", "The Resonote developers", "2026 Resonote"

VOICES  = 6
ptr     = $fb                       ; note list read pointer
REST    = $fe                       ; note byte: silence for the duration
LOOP    = $ff                       ; note byte: start the list again

init:
    ldx #$18                        ; both SIDs silent
    lda #0
-   sta $d400,x
    sta $d420,x
    dex
    bpl -
    ldx #VOICES - 1
-   lda startLo,x
    sta ptrLo,x
    lda startHi,x
    sta ptrHi,x
    lda #1                          ; the first play call starts a note
    sta left,x
    lda #0
    sta stage,x
    dex
    bpl -
    lda #$40
    sta cutoff
    sta $d416
    lda #$22                        ; SID 1: resonance 2, filter voice 2
    sta $d417
    lda #$1f                        ; SID 1: low-pass, volume 15
    sta $d418
    lda #$60
    sta $d436
    lda #$12                        ; SID 2: resonance 1, filter its voice 2
    sta $d437
    lda #$2f                        ; SID 2: band-pass, volume 15
    sta $d438
    rts

play:
    ldx #VOICES - 1
-   jsr voiceFrame
    dex
    bpl -
    ; SID 1's cut-off rises and falls between $20 and $80.
    lda fdir
    bne .down
    inc cutoff
    lda cutoff
    cmp #$80
    bcc .set
    inc fdir
    bne .set
.down:
    dec cutoff
    lda cutoff
    cmp #$20
    bcs .set
    dec fdir
.set:
    lda cutoff
    sta $d416
    rts

; One frame of voice X.
voiceFrame:
    ldy regOffset,x
    dec left,x
    beq .newNote
    lda left,x
    cmp #2
    beq .release
    lda stage,x
    cmp #1
    bne .done
    lda wave2,x                     ; the note's second frame: second waveform
    ora #1
    sta $d404,y
    inc stage,x
.done:
    rts
.release:
    lda stage,x
    beq .done                       ; a rest has nothing to release
    lda wave2,x                     ; the waveform without its gate
    sta $d404,y
    lda #0
    sta stage,x
    rts

.newNote:
    lda ptrLo,x
    sta ptr
    lda ptrHi,x
    sta ptr + 1
    ldy #0
    lda (ptr),y
    cmp #LOOP
    bne .read
    lda startLo,x
    sta ptrLo,x
    sta ptr
    lda startHi,x
    sta ptrHi,x
    sta ptr + 1
    lda (ptr),y
.read:
    sta note
    iny
    lda (ptr),y
    sta left,x
    lda ptrLo,x
    clc
    adc #2
    sta ptrLo,x
    bcc +
    inc ptrHi,x
+   ldy regOffset,x
    lda note
    cmp #REST
    bne .start
    lda wave2,x                     ; gate off (it may already be off)
    sta $d404,y
    lda #0
    sta stage,x
    rts
.start:
    lda #$08                        ; hard restart: test bit, gate clear
    sta $d404,y
    lda attackDecay,x
    sta $d405,y
    lda sustainRelease,x
    sta $d406,y
    lda #0
    sta $d402,y
    lda pulseHigh,x
    sta $d403,y
    sty regY
    ldy note
    lda freqLo,y
    sta freq
    lda freqHi,y
    sta freq + 1
    ldy regY
    lda freq
    sta $d400,y
    lda freq + 1
    sta $d401,y
    lda wave1,x                     ; the first waveform with the gate
    ora #1
    sta $d404,y
    lda #1
    sta stage,x
    rts

;                   lead  bass  drums counter pad  snare
regOffset:      !byte $00,  $07,  $0e,  $20,  $27,  $2e
wave1:          !byte $40,  $20,  $80,  $10,  $20,  $80
wave2:          !byte $40,  $20,  $10,  $10,  $20,  $40
attackDecay:    !byte $09,  $08,  $06,  $28,  $a8,  $07
sustainRelease: !byte $a9,  $a8,  $00,  $89,  $c9,  $00
pulseHigh:      !byte $08,  $04,  $08,  $08,  $08,  $03
startLo:        !byte <lead, <bass, <drums, <counter, <pad, <snare
startHi:        !byte >lead, >bass, >drums, >counter, >pad, >snare

; Note lists: note (C-0 = 0, A-4 = 57) and frames, REST and frames, LOOP.
lead:
    !byte 64, 24, 57, 12, 60, 12, 64, 24, 62, 12, 60, 12
    !byte 65, 24, 64, 12, 62, 12, 60, 48
    !byte 64, 12, 67, 12, 72, 24, 67, 24, 64, 24
    !byte 62, 36, 59, 12, 55, 24, REST, 24, LOOP
bass:
    !byte 33, 24, 33, 24, 45, 24, 33, 24
    !byte 29, 24, 29, 24, 41, 24, 29, 24
    !byte 24, 24, 24, 24, 36, 24, 24, 24
    !byte 31, 24, 31, 24, 43, 24, 31, 24, LOOP
drums:
    !byte 48, 24, REST, 24, 48, 12, 48, 12, REST, 24, LOOP
counter:
    !byte REST, 48, 76, 24, 74, 24
    !byte 72, 48, 69, 48
    !byte 67, 24, 72, 24, 76, 48
    !byte 74, 72, 71, 24, LOOP
pad:
    !byte 57, 96, 53, 96, 60, 96, 55, 96, LOOP
snare:
    !byte REST, 24, 70, 12, REST, 36, 70, 12, REST, 12, LOOP

; Equal-tempered note frequencies in SID units (Hz * 2^24 / CPU clock),
; A-4 = 440 Hz, PAL clock.
CLOCK_HZ = 985248
freqLo:
    !for .n, 0, 95 {
        !byte <int(440.0 * 2.0 ^ ((.n - 57) / 12.0) * 16777216.0 / CLOCK_HZ + 0.5)
    }
freqHi:
    !for .n, 0, 95 {
        !byte >int(440.0 * 2.0 ^ ((.n - 57) / 12.0) * 16777216.0 / CLOCK_HZ + 0.5)
    }

; Working storage (set by init).
ptrLo:   !fill VOICES, 0
ptrHi:   !fill VOICES, 0
left:    !fill VOICES, 0
stage:   !fill VOICES, 0
note:    !byte 0
regY:    !byte 0
freq:    !byte 0, 0
cutoff:  !byte 0
fdir:    !byte 0
