; Resonote's Sidplayer music routine.
;
; Plays the three voice programs of a Compute!'s Sidplayer music file (.mus)
; from a CIA 1 timer A interrupt, one "jiffy" (about 1/60 s) per interrupt.
; Written for Resonote from the public descriptions of the file format and
; from measurements of what the original player writes to the SID.
;
; Interface
;   $CC90  init: music data at $0900 (the file from its offset 2 on). Saves
;          the interrupt vector $0314/$0315, installs the handler at $C326,
;          programs CIA 1 timer A ($4025 when the PAL flag $02A6 is set,
;          $4295 otherwise) and returns.
;   $C000  init with the music data address in X (low) and Y (high).
;   $C326  interrupt handler: one jiffy, then on to the saved vector.
;
; Memory: the image is $C000-$CCAE, working storage $CD00-$CFFF. Outside
; $C000-$CFFF it writes only the zero-page bytes $FB-$FE, $0314/$0315, the
; stack as any subroutine does, the SID ($D400-$D418) and CIA 1 ($DC04,
; $DC05, $DC0D, $DC0E). It reads the music data and $02A6.
;
; What the original player does where the format descriptions are silent
; was measured on its register output (PSID files that carry it): gate off
; for the last PNT jiffies of a note (4 unless set), one idle jiffy after
; init, vibrato frozen during a glide and changing depth only at its centre,
; glides starting from the last note's pitch (one that steps below zero
; slides on round the register), pulse width and cutoff sweeps
; restarting from their P-W and F-C values with every new note, F-S as a
; signed step of the 11-bit cutoff, phrases played up to the END matching
; their DEF, a voice whose next pair is HLT ending in its last jiffy, and
; the chip silenced (and then left alone) once every voice has halted. On
; the two paired tunes measured (NTSC), the SID registers and gate writes
; after every jiffy equal the original's. Unlike the original, whose note
; table is tuned to the NTSC clock everywhere, notes are tuned to the PAL
; clock on PAL machines.
;
; Robustness: every voice reads at most PAIRS_PER_TICK pairs per jiffy, the
; call and repeat stacks have fixed depths (a deeper CAL or HED is ignored),
; a CAL of an undefined phrase is ignored, and a voice whose read position
; reaches the end of the music data halts. So any data, however damaged,
; costs a bounded amount of work per interrupt and writes nowhere else.

!cpu 6510

; ---------------------------------------------------------------- constants
PAIRS_PER_TICK  = 32            ; pairs one voice may read in one jiffy
STACK_DEPTH     = 8             ; CAL and HED nesting per voice
PHRASES         = 24            ; DEF/CAL numbers 0-23, shared by all voices
START_IDLE      = 1             ; jiffies before the first pairs are read
DEFAULT_TEMPO   = 144           ; jiffies per whole note (100 quarters/min)
TIMER_PAL       = $4025         ; CIA 1 timer A for 60 Hz on a PAL machine
TIMER_NTSC      = $4295         ; ... on an NTSC machine
DATA_LIMIT      = $C000         ; music data never reaches into the player

SID             = $D400
CIA1_TA_LO      = $DC04
CIA1_TA_HI      = $DC05
CIA1_ICR        = $DC0D
CIA1_CRA        = $DC0E
IRQ_VECTOR      = $0314
PAL_FLAG        = $02A6

; ---------------------------------------------------------------- zero page
zp_ptr          = $FB           ; read position of the current voice
zp_tmp          = $FD           ; scratch word

; ---------------------------------------------------------------- storage
; Everything from VARS to VARS_END is cleared by init.
VARS            = $CD00
; per voice, three bytes each (index = voice 0-2)
v_ptr_lo        = VARS + $00
v_ptr_hi        = VARS + $03
v_active        = VARS + $06    ; 0 once the voice has halted
v_cnt_lo        = VARS + $09    ; jiffies left of the current note
v_cnt_hi        = VARS + $0C
v_pnt           = VARS + $0F    ; release point: gate off when cnt <= pnt
v_rest          = VARS + $12    ; the current event is a rest (or nothing)
v_tie           = VARS + $15    ; the current note is tied to the next
v_gate          = VARS + $18    ; gate bit of the control register
v_wave          = VARS + $1B    ; waveform bits of the control register
v_mod           = VARS + $1E    ; sync ($02) and ring ($04) bits
v_ad            = VARS + $21
v_sr            = VARS + $24
v_pw_lo         = VARS + $27
v_pw_hi         = VARS + $2A
v_ps            = VARS + $2D    ; pulse sweep, signed per jiffy
v_cur_lo        = VARS + $30    ; sounding base frequency (glides)
v_cur_hi        = VARS + $33
v_tgt_lo        = VARS + $36    ; frequency of the current note
v_tgt_hi        = VARS + $39
v_por_lo        = VARS + $3C    ; portamento step per jiffy, 0 = none
v_por_hi        = VARS + $3F
v_dtn_lo        = VARS + $42    ; detune, signed, added to the frequency
v_dtn_hi        = VARS + $45
v_tps           = VARS + $48    ; transpose in half steps, signed
v_vdp           = VARS + $4B    ; vibrato depth: frequency units per step
v_vrt           = VARS + $4E    ; vibrato rate: steps from centre to peak
v_vmag          = VARS + $51    ; vibrato position: magnitude ...
v_vneg          = VARS + $54    ; ... and sign (1 = below the centre)
v_vdown         = VARS + $57    ; vibrato direction (1 = moving down)
v_util          = VARS + $5A    ; utility duration in jiffies, 0 = 256
v_aut           = VARS + $5D    ; auto filter offset, signed
v_auton         = VARS + $60    ; auto filter on
v_call_sp       = VARS + $63    ; entries used on the call stack
v_rep_sp        = VARS + $66    ; entries used on the repeat stack
v_semi          = VARS + $69    ; half-step number of the current note
v_fs            = VARS + $6C    ; filter sweep: signed cutoff change a jiffy
v_vstep         = VARS + $6F    ; vibrato depth in use, taken at the centre
v_pw_set_lo     = VARS + $72    ; pulse width of the P-W command: every
v_pw_set_hi     = VARS + $75    ; note starts its pulse sweep from it
v_gliding       = VARS + $78    ; a glide runs (the vibrato waits for it)
v_fc            = VARS + $7B    ; cutoff of the voice's F-C command; every
v_fc_set        = VARS + $7E    ; note of the voice starts its sweep there
v_cur_x         = VARS + $81    ; third byte of the glide: $FF below zero
; stacks, STACK_DEPTH entries per voice (index = voice * 8 + entry)
call_lo         = VARS + $90
call_hi         = VARS + $A8
rep_lo          = VARS + $C0
rep_hi          = VARS + $D8
rep_cnt         = VARS + $F0    ; passes left, 0 = for ever
call_defs       = VARS + $108    ; DEFs met inside the phrase, 3 x 8 bytes:
                                ; their ENDs close them, not the phrase
; phrase table shared by the voices; high byte 0 = not defined
phrase_lo       = VARS + $120
phrase_hi       = VARS + $138
; global state
tempo           = VARS + $150   ; jiffies per whole note, 0 = 256
volume          = VARS + $151
filter_mode     = VARS + $152   ; low/band/high pass bits 0-2
resonance       = VARS + $153
filter_ext      = VARS + $154   ; $08 when the external input is filtered
voice3_off      = VARS + $155   ; $80 when voice 3 is muted
cutoff_lo       = VARS + $156   ; 11-bit filter cutoff
cutoff_hi       = VARS + $157
idle            = VARS + $159   ; jiffies still to wait before playing
pv_off          = VARS + $15A   ; portamento and vibrato switched off
timer_lo        = VARS + $15B   ; timer A for 60 Hz on this machine
timer_hi        = VARS + $15C
data_end_lo     = VARS + $15D   ; end of the three voice programs
data_end_hi     = VARS + $15E
old_irq_lo      = VARS + $15F   ; the vector found at init
old_irq_hi      = VARS + $160
voice           = VARS + $161   ; voice being processed (0-2)
budget          = VARS + $162   ; pairs left for this voice in this jiffy
pair1           = VARS + $163   ; the pair being executed
pair2           = VARS + $164
len_lo          = VARS + $165   ; note length being computed
len_hi          = VARS + $166
mul_lo          = VARS + $167   ; vibrato offset being computed
mul_hi          = VARS + $168
filter_route    = VARS + $169   ; voices routed through the filter
tuning          = VARS + $16A   ; 0 NTSC, 12 PAL: the half of the note table
finished        = VARS + $16B   ; the tune has ended: the chip is left alone
VARS_END        = VARS + $190
!if phrase_hi + PHRASES > tempo { !error "phrase table overlaps the globals" }
!if v_cur_x + 3 > call_lo { !error "voice storage overlaps the stacks" }

; ================================================================ image
        * = $C000
entry_xy
        jmp init
entry_irq
        jmp irq

!source "mus_tables.asm"

; ---------------------------------------------------------------- init
; X/Y = music data address (the file from its offset 2 on).
init
        sei
        stx zp_tmp
        sty zp_tmp + 1
        lda #0
        tax
-       sta VARS, x
        sta VARS + $100, x
        inx
        bne -
        ; voice programs start after the three length words
        ldy #0
        clc
        lda zp_tmp
        adc #6
        sta v_ptr_lo
        lda zp_tmp + 1
        adc #0
        sta v_ptr_hi
        ldx #0
-       clc                     ; start of voice x+1 = start of x + length x
        lda v_ptr_lo, x
        adc (zp_tmp), y
        sta v_ptr_lo + 1, x
        iny
        lda v_ptr_hi, x
        adc (zp_tmp), y
        sta v_ptr_hi + 1, x
        iny
        bcs .too_long
        inx
        cpx #2
        bne -
        clc                     ; end = start of voice 3 + length 3
        lda v_ptr_lo + 2
        adc (zp_tmp), y
        sta data_end_lo
        iny
        lda v_ptr_hi + 2
        adc (zp_tmp), y
        sta data_end_hi
        bcs .too_long
        cmp #>DATA_LIMIT
        bcc .ends_ok
.too_long
        lda #<DATA_LIMIT
        sta data_end_lo
        lda #>DATA_LIMIT
        sta data_end_hi
.ends_ok
        ldx #2
-       lda #1
        sta v_active, x
        sta v_rest, x
        lda #4
        sta v_pnt, x            ; gate off for the last four jiffies
        lda #1
        lda #$40                ; pulse until a WAV command says otherwise
        sta v_wave, x
        lda #$08                ; square wave
        sta v_pw_hi, x
        sta v_pw_set_hi, x
        lda #$20                ; attack 2, decay 0, sustain 15, release 5
        sta v_ad, x
        lda #$F5
        sta v_sr, x
        dex
        bpl -
        lda #DEFAULT_TEMPO
        sta tempo
        lda #8                  ; volume 8, external input through the filter
        sta volume
        sta filter_ext
        lda #START_IDLE
        sta idle
        ; silence the chip
        lda #0
        ldx #$18
-       sta SID, x
        dex
        bpl -
        ; 60 jiffies a second on either machine
        ldx #<TIMER_NTSC
        ldy #>TIMER_NTSC
        lda PAL_FLAG
        beq +
        lda #12                 ; and notes in tune for this machine's clock
        sta tuning
        ldx #<TIMER_PAL
        ldy #>TIMER_PAL
+       stx timer_lo
        sty timer_hi
        stx CIA1_TA_LO
        sty CIA1_TA_HI
        lda #$81                ; timer A interrupt on
        sta CIA1_ICR
        lda #$11                ; load the latch and run continuously
        sta CIA1_CRA
        ; take over the interrupt vector, but never chain to ourselves
        lda IRQ_VECTOR + 1
        cmp #>irq
        bne +
        lda IRQ_VECTOR
        cmp #<irq
        beq .vector_done
+       lda IRQ_VECTOR
        sta old_irq_lo
        lda IRQ_VECTOR + 1
        sta old_irq_hi
        lda #<irq
        sta IRQ_VECTOR
        lda #>irq
        sta IRQ_VECTOR + 1
.vector_done
        lda old_irq_hi          ; init ran twice: the saved vector stays,
        bne +                   ; otherwise fall back to the KERNAL's
        lda #$31
        sta old_irq_lo
        lda #$EA
        sta old_irq_hi
+       cli
        rts

!if * > $C326 { !error "code before the interrupt handler is too long" }
!fill $C326 - *, 0

; ---------------------------------------------------------------- interrupt
        * = $C326
irq
        lda finished
        bne .out
        lda idle
        beq +
        dec idle
        jmp .write
+       ldx #0
-       stx voice
        jsr voice_tick
        ldx voice
        inx
        cpx #3
        bne -
.write
        jsr write_sid
        lda v_active            ; the tune is over when every voice halted:
        ora v_active + 1        ; silence the chip as the original does
        ora v_active + 2
        bne .out
        jsr hush
.out
        jmp (old_irq_lo)

!source "mus_voice.asm"

; The end of the tune: no waveform and no gate on any voice, the top of the
; frequencies and the filter routing and resonance cleared; the envelope,
; pulse and cutoff registers stay as they were, and nothing is written after.
hush
        lda #1
        sta finished
        lda #0
        ldx #14
-       sta SID + 1, x
        sta SID + 4, x
        dex
        dex
        dex
        dex
        dex
        dex
        dex
        bpl -
        lda filter_ext
        sta SID + $17
        rts
!source "mus_commands.asm"

; ---------------------------------------------------------------- entry
!if * > $CC90 { !error "player code runs into the init entry" }
!fill $CC90 - *, 0
        * = $CC90
        ldx #$00
        ldy #$09
        jmp init
!fill $CCAF - *, 0
!if * != $CCAF { !error "the image must end at $CCAE" }
!if VARS_END > $D000 { !error "storage too large" }
