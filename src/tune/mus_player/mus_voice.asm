; One jiffy of one voice: count down the current note, and when it is over
; read pairs up to the next note. Commands take no time; so does an
; absolute-pitch pair. On entry X = voice.

voice_tick
        lda v_active, x
        bne +
        rts
+       lda v_cnt_lo, x
        ora v_cnt_hi, x
        beq .sequence
        lda v_cnt_lo, x         ; one jiffy of the note passes
        bne +
        dec v_cnt_hi, x
+       dec v_cnt_lo, x
        lda v_cnt_lo, x
        ora v_cnt_hi, x
        beq .sequence
        jsr .sounding
        lda v_cnt_hi, x         ; the last jiffy before a HLT already ends
        bne +                   ; the voice, after its effects (so the
        lda v_cnt_lo, x         ; original measures)
        cmp #1
        bne +
        jsr halt_ahead
+       rts

.sounding                       ; release point and effects of this jiffy
        lda v_rest, x           ; rests freeze vibrato and pulse sweep
        beq +
        rts
+       lda v_tie, x            ; a tied note sounds on into the next one
        bne +
        lda v_cnt_hi, x
        bne +
        lda v_pnt, x            ; release point reached: gate off
        cmp v_cnt_lo, x
        bcc +
        lda #0
        sta v_gate, x
+       jmp advance_effects

.sequence
        lda #PAIRS_PER_TICK
        sta budget
        lda v_ptr_lo, x
        sta zp_ptr
        lda v_ptr_hi, x
        sta zp_ptr + 1
.next_pair
        dec budget
        bmi .store_ptr          ; out of pairs for this jiffy: go on next time
        lda zp_ptr + 1          ; the end of the music data halts the voice
        cmp data_end_hi
        bcc .in_range
        bne .halt
        lda zp_ptr
        cmp data_end_lo
        bcs .halt
.in_range
        ldy #0
        lda (zp_ptr), y
        sta pair1
        iny
        lda (zp_ptr), y
        sta pair2
        clc
        lda zp_ptr
        adc #2
        sta zp_ptr
        bcc +
        inc zp_ptr + 1
+       ldx voice
        lda pair1
        and #3
        bne .command
        lda pair1
        and #$3C                ; length code 0 without bit 5: no time
        bne .note
        jsr absolute_pitch
        jmp .next_pair
.note
        jsr start_note
        jmp .store_ptr
.command
        jsr command
        ldx voice
        lda v_active, x
        bne .next_pair
        rts
.store_ptr
        ldx voice
        lda zp_ptr
        sta v_ptr_lo, x
        lda zp_ptr + 1
        sta v_ptr_hi, x
        rts
.halt
        jmp halt_voice

; Carry set (and voice X halted) when the next pair is HLT.
halt_ahead
        lda v_ptr_lo, x
        sta zp_ptr
        lda v_ptr_hi, x
        sta zp_ptr + 1
        ldy #0
        lda (zp_ptr), y
        cmp #$01
        bne +
        iny
        lda (zp_ptr), y
        cmp #$4F
        bne +
        jsr halt_voice
        sec
        rts
+       clc
        rts

; Stops voice X for good: its gate is released and nothing is read again.
halt_voice
        ldx voice
        lda #0
        sta v_active, x
        sta v_gate, x
        rts

; ---------------------------------------------------------------- notes
; Starts the note or rest in pair1/pair2 on voice X.
start_note
        jsr note_length
        lda len_lo
        sta v_cnt_lo, x
        lda len_hi
        sta v_cnt_hi, x
        lda pair2
        and #7
        bne .pitched
        lda #1                  ; a rest: the gate stays off, and a glide
        sta v_rest, x           ; still under way ends at its note
        lda #0
        sta v_gate, x
        sta v_tie, x
        sta v_gliding, x
        sta v_cur_x, x
        lda v_tgt_lo, x
        sta v_cur_lo, x
        lda v_tgt_hi, x
        sta v_cur_hi, x
        rts
.pitched
        lda v_tgt_lo, x         ; a glide starts from the last note's pitch,
        sta v_cur_lo, x         ; even when the last glide had not got there
        lda v_tgt_hi, x
        sta v_cur_hi, x
        jsr pitch_of_pair2
        lda #0
        sta v_rest, x
        sta v_gliding, x
        sta v_cur_x, x
        lda pv_off
        bne .jump
        lda v_por_lo, x
        ora v_por_hi, x
        beq .jump
        inc v_gliding, x        ; even to the same pitch: one jiffy at least
        bne .glide
.jump
        lda v_tgt_lo, x
        sta v_cur_lo, x
        lda v_tgt_hi, x
        sta v_cur_hi, x
.glide
        lda v_tie, x            ; after a tie the sound carries on
        bne .tied
        lda v_pw_set_lo, x      ; a new note sweeps its pulse afresh,
        sta v_pw_lo, x          ; and its cutoff when the voice set one
        lda v_pw_set_hi, x
        sta v_pw_hi, x
        lda v_fc_set, x
        beq .no_cutoff
        lda v_fc, x
        jsr set_cutoff
.no_cutoff
        jsr retrigger
.tied
        lda v_auton, x          ; the auto filter follows every note
        beq +
        jsr auto_filter
+       lda pair1
        and #$40
        sta v_tie, x
        rts

; An absolute-pitch pair: the pitch sounds at once, again from the attack,
; and the next pair follows in the same jiffy (a glide starts from here).
absolute_pitch
        lda pair2
        and #7
        bne +
        rts
+       jsr pitch_of_pair2
        lda v_tgt_lo, x
        sta v_cur_lo, x
        lda v_tgt_hi, x
        sta v_cur_hi, x
        lda #0
        sta v_rest, x
        sta v_tie, x
        sta v_cur_x, x

; Gate on for a new note. A gate that is still on (release point 0, or a
; note of one jiffy) is cleared first, so that the note is heard anew.
retrigger
        lda v_gate, x
        beq +
        ldy voice_sid_offset, x
        lda v_wave, x
        ora v_mod, x
        sta SID + 4, y
+       lda #1
        sta v_gate, x
        rts

; The half step and frequency of the pitch byte pair2 on voice X, with the
; voice's transpose (kept within C-0 to B-7) and detune.
pitch_of_pair2
        lda pair2
        and #7
        tay
        lda letter_semitones, y
        sta zp_tmp
        lda pair2
        lsr
        lsr
        lsr
        and #7
        tay
        lda octave_semitones, y
        clc
        adc zp_tmp
        sta zp_tmp
        lda pair2
        rol
        rol
        rol
        and #3
        tay
        lda accidental_semitones, y
        clc
        adc zp_tmp              ; -1 (C flat, octave 0) to 96 (B sharp, 7)
        clc
        adc v_tps, x            ; transpose is -95 to 99
        bvs .high               ; above 127
        bmi .low
        cmp #96
        bcc .store
.high
        lda #95
        bne .store
.low
        lda #0
.store
        sta v_semi, x
        ldy #7                  ; Y = 7 - octave, A = half step in the octave
-       cmp #12
        bcc +
        sbc #12
        dey
        bne -
+       clc
        adc tuning
        sty zp_tmp
        tay
        lda freq_lo, y
        sta v_tgt_lo, x
        lda freq_hi, y
        sta v_tgt_hi, x
        lda freq_top, y
        sta zp_tmp + 1
        ldy zp_tmp
        beq +
-       lsr zp_tmp + 1
        ror v_tgt_hi, x
        ror v_tgt_lo, x
        dey
        bne -
+       lda zp_tmp + 1          ; beyond the register: the highest it holds
        beq +
        lda #$FF
        sta v_tgt_lo, x
        sta v_tgt_hi, x
+       clc                     ; the detune belongs to the note's pitch
        lda v_tgt_lo, x
        adc v_dtn_lo, x
        sta v_tgt_lo, x
        lda v_tgt_hi, x
        adc v_dtn_hi, x
        sta v_tgt_hi, x
        rts

; Length of the note in pair1 on voice X, in jiffies, into len_lo/len_hi.
; Length code 2 (whole) to 7 (32nd) divide the tempo by 1 to 32, code 1 is
; the utility duration and code 0 with bit 5 the 64th. Bit 5 alone dots the
; note (x 3/2), bit 7 alone makes it a triplet (x 2/3), both double-dot it
; (x 7/4). Fractions are dropped; a note lasts at least one jiffy.
note_length
        lda pair1
        lsr
        lsr
        and #7
        tay
        cpy #1
        beq .utility
        lda tempo
        sta len_lo
        lda #0
        sta len_hi
        lda len_lo
        bne +
        inc len_hi              ; tempo 0 stands for 256
+       cpy #0
        bne .by_code
        ldy #6                  ; 64th: no dot (bit 5 belongs to the code)
        jsr shift_len
        jmp .at_least_one
.by_code
        dey
        dey
        jsr shift_len
        jmp .modifiers
.utility
        lda v_util, x
        sta len_lo
        lda #0
        sta len_hi
        lda len_lo
        bne .modifiers
        inc len_hi              ; utility length 0 stands for 256
.modifiers
        lda pair1
        and #$A0
        beq .at_least_one
        cmp #$20
        beq .dotted
        cmp #$80
        beq .triplet
        jsr .add_half           ; double dotted: L + L/2 + L/4
        lsr mul_hi
        ror mul_lo
        jsr .add_mul
        jmp .at_least_one
.dotted
        jsr .add_half
        jmp .at_least_one
.triplet
        asl len_lo              ; 2L / 3
        rol len_hi
        lda #0
        ldy #16
-       asl len_lo
        rol len_hi
        rol
        cmp #3
        bcc +
        sbc #3
        inc len_lo
+       dey
        bne -
.at_least_one
        lda len_lo
        ora len_hi
        bne +
        inc len_lo
+       rts
.add_half                       ; mul = L/2, len = L + L/2
        lda len_lo
        sta mul_lo
        lda len_hi
        sta mul_hi
        lsr mul_hi
        ror mul_lo
.add_mul
        clc
        lda len_lo
        adc mul_lo
        sta len_lo
        lda len_hi
        adc mul_hi
        sta len_hi
        rts

; len = len >> Y
shift_len
        cpy #0
        beq +
-       lsr len_hi
        ror len_lo
        dey
        bne -
+       rts

; ---------------------------------------------------------------- effects
; One jiffy of vibrato, glide, pulse and filter sweep on a sounding note of voice X
; (not on its first jiffy, and never during a rest).
advance_effects
        lda pv_off
        beq +
        jmp .pulse
        ; A glide in progress holds the vibrato where it is.
+       lda v_gliding, x
        bne .glide_step
        lda v_vrt, x
        beq .to_sweeps
        lda v_vmag, x           ; a new depth takes effect at the centre
        bne +
        lda v_vdp, x
        sta v_vstep, x
+       lda v_vdown, x
        bne .down
        lda v_vneg, x           ; moving up
        beq .up_positive
        dec v_vmag, x
        bne .peak
        lda #0
        sta v_vneg, x
        beq .peak
.up_positive
        inc v_vmag, x
        jmp .peak
.down
        lda v_vneg, x
        bne .down_negative
        lda v_vmag, x
        bne +
        lda #1
        sta v_vneg, x
        sta v_vmag, x
        bne .peak
+       dec v_vmag, x
        jmp .peak
.down_negative
        inc v_vmag, x
.peak                           ; turn at +rate and -rate steps
        lda v_vmag, x
        cmp v_vrt, x
        bcc .to_sweeps
        lda v_vneg, x
        cmp v_vdown, x
        bne .to_sweeps
        lda v_vdown, x
        eor #1
        sta v_vdown, x
.to_sweeps
        jmp .pulse

.glide_step
        lda v_por_lo, x
        ora v_por_hi, x
        beq .arrive
        lda v_cur_x, x          ; gone below zero: still above the target
        bne .glide_down
        lda v_cur_lo, x
        cmp v_tgt_lo, x
        lda v_cur_hi, x
        sbc v_tgt_hi, x
        bcc .glide_up
        lda v_cur_lo, x
        cmp v_tgt_lo, x
        bne .glide_down
        lda v_cur_hi, x
        cmp v_tgt_hi, x
        beq .arrive
.glide_down
        sec
        lda v_cur_lo, x
        sbc v_por_lo, x
        sta v_cur_lo, x
        lda v_cur_hi, x
        sbc v_por_hi, x
        sta v_cur_hi, x
        lda v_cur_x, x          ; a step below zero borrows from a third
        sbc #0                  ; byte, as in the original: the glide then
        sta v_cur_x, x          ; slides on round the register, never
        bne .pulse              ; reaching its note
        lda v_cur_lo, x
        cmp v_tgt_lo, x
        lda v_cur_hi, x
        sbc v_tgt_hi, x
        bcs .pulse
        bcc .arrive
.glide_up
        clc
        lda v_cur_lo, x
        adc v_por_lo, x
        sta v_cur_lo, x
        lda v_cur_hi, x
        adc v_por_hi, x
        sta v_cur_hi, x
        bcs .arrive
        lda v_cur_lo, x
        cmp v_tgt_lo, x
        lda v_cur_hi, x
        sbc v_tgt_hi, x
        bcc .pulse
.arrive
        lda v_tgt_lo, x
        sta v_cur_lo, x
        lda v_tgt_hi, x
        sta v_cur_hi, x
        lda #0
        sta v_cur_x, x
        sta v_gliding, x

.pulse
        lda v_ps, x
        beq .done
        clc
        adc v_pw_lo, x
        sta v_pw_lo, x
        lda v_ps, x
        bmi +
        lda #0
        beq ++
+       lda #$FF
++      adc v_pw_hi, x          ; 16 bits, as the original keeps it: the
        sta v_pw_hi, x          ; SID takes the low 12
.done
        lda v_fs, x             ; filter sweep, within the 11 bits
        beq .no_sweep
        clc
        adc cutoff_lo
        sta cutoff_lo
        lda v_fs, x
        bmi +
        lda #0
        beq ++
+       lda #$FF
++      adc cutoff_hi
        and #$07
        sta cutoff_hi
.no_sweep
        rts

; Cutoff from the half step of voice X's new note: round(n * 5 / 3) plus
; the voice's signed offset, kept within 0-255, as the top eight of the
; eleven cutoff bits.
auto_filter
        lda v_semi, x
        sta zp_tmp
        lda #0
        sta zp_tmp + 1
        asl zp_tmp              ; n * 4 (n <= 95)
        rol zp_tmp + 1
        asl zp_tmp
        rol zp_tmp + 1
        clc                     ; + n + 1
        lda zp_tmp
        adc v_semi, x
        sta zp_tmp
        lda zp_tmp + 1
        adc #0
        sta zp_tmp + 1
        inc zp_tmp
        bne +
        inc zp_tmp + 1
+       lda #0                  ; / 3
        ldy #16
-       asl zp_tmp
        rol zp_tmp + 1
        rol
        cmp #3
        bcc +
        sbc #3
        inc zp_tmp
+       dey
        bne -
        lda v_aut, x            ; quotient (<= 158) + signed offset
        bmi .minus
        clc
        adc zp_tmp
        bcc .set
        lda #$FF
        bne .set
.minus
        clc
        adc zp_tmp
        bcs .set                ; no borrow: still >= 0
        lda #0
.set
        jmp set_cutoff

; ---------------------------------------------------------------- output
; All voice and filter registers, once per jiffy, from the voices' state.
write_sid
        ldx #2
-       jsr vibrato_offset
        ldy voice_sid_offset, x
        clc
        lda v_cur_lo, x
        adc mul_lo
        sta SID + 0, y
        lda v_cur_hi, x
        adc mul_hi
        sta SID + 1, y
        lda v_pw_lo, x
        sta SID + 2, y
        lda v_pw_hi, x
        sta SID + 3, y
        lda v_ad, x
        sta SID + 5, y
        lda v_sr, x
        sta SID + 6, y
        lda v_wave, x
        ora v_mod, x
        ora v_gate, x
        sta SID + 4, y
        dex
        bpl -
        lda cutoff_lo           ; bits 2-0 low, bits 10-3 high
        and #7
        sta SID + $15
        lda cutoff_hi
        sta zp_tmp
        lda cutoff_lo
        lsr zp_tmp
        ror
        lsr zp_tmp
        ror
        lsr zp_tmp
        ror
        sta SID + $16
        lda resonance
        asl
        asl
        asl
        asl
        ora filter_ext
        ora filter_route
        sta SID + $17
        lda filter_mode
        asl
        asl
        asl
        asl
        ora voice3_off
        ora volume
        sta SID + $18
        rts

; Vibrato offset of voice X, signed, into mul_lo/mul_hi: position * depth.
vibrato_offset
        lda #0
        sta mul_hi
        sta mul_lo
        lda pv_off
        bne .vo_done
        lda v_vstep, x
        beq .vo_done
        sta zp_tmp + 1
        lda v_vmag, x
        beq .vo_done
        sta mul_lo
        lda #0
        ldy #8
        lsr mul_lo
-       bcc +
        clc
        adc zp_tmp + 1
+       ror
        ror mul_lo
        dey
        bne -
        sta mul_hi
        lda v_vneg, x
        beq .vo_done
        sec
        lda #0
        sbc mul_lo
        sta mul_lo
        lda #0
        sbc mul_hi
        sta mul_hi
.vo_done
        rts
