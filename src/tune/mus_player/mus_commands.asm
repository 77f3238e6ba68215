; The command pairs. On entry X = voice, pair1/pair2 = the pair, zp_ptr =
; the position after it (the jumps change it). Commands the player does
; not act on (lyric flags, measure numbers, AUX, and the Enhanced Sidplayer
; modulation, pulse vibrato, hold and relative transpose) are read and
; skipped.

command
        lda pair1
        and #3
        cmp #1
        bne +
        jmp group01
+       cmp #3
        bne +
        jmp cmd_por
+       lda pair1               ; byte 1 = xxxx0010, xxxx0110, xxxx1010, xxxx1110
        and #$0F
        cmp #$02
        bne +
        jmp cmd_pw
+       cmp #$0A
        bne +
        jmp cmd_dtn
+       cmp #$06
        beq .by_high_nibble
        lda pair1               ; xxxx1110
        cmp #$0E
        bne +
        lda pair2               ; F-C
        sta v_fc, x
        lda #1
        sta v_fc_set, x
        lda pair2
        jmp set_cutoff
+       and #$30
        cmp #$30
        bne +
        jmp cmd_jif
+       rts                     ; MS#, RTP, HLD, SCA
.by_high_nibble                 ; xxxx0110: the command is in bits 7-4
        lda pair1
        lsr
        lsr
        lsr
        and #$1E
        tay
        lda value_commands + 1, y
        pha
        lda value_commands, y
        pha
        lda pair2
        rts

value_commands
        !word cmd_tem - 1, cmd_utl - 1, cmd_pnt - 1, cmd_hed - 1
        !word cmd_skip - 1, cmd_ps - 1, cmd_fs - 1, cmd_vdp - 1
        !word cmd_vrt - 1, cmd_aut - 1, cmd_tps - 1, cmd_skip - 1
        !word cmd_skip - 1, cmd_skip - 1, cmd_skip - 1, cmd_utv - 1

; Each value command gets A = pair2.
cmd_tem
        sta tempo
cmd_skip
        rts
cmd_utl                         ; utility duration of all voices
        sta v_util
        sta v_util + 1
        sta v_util + 2
        rts
cmd_utv                         ; ... of this voice
        sta v_util, x
        rts
cmd_pnt
        sta v_pnt, x
        rts
cmd_ps
        sta v_ps, x
        rts
cmd_fs
        sta v_fs, x
        rts
cmd_vdp
        and #$7F
        sta v_vdp, x
        rts
cmd_vrt
        sta v_vrt, x
        rts
cmd_aut
        sta v_aut, x
        cmp #0
        beq +
        lda #1
+       sta v_auton, x
        rts

; HED n: the block up to the next TAL plays n times in all, 0 = for ever.
; A HED nested deeper than the stack replaces the innermost entry.
cmd_hed
        lda v_rep_sp, x
        cmp #STACK_DEPTH
        bcc +
        dec v_rep_sp, x
+       jsr stack_index_rep
        lda zp_ptr
        sta rep_lo, y
        lda zp_ptr + 1
        sta rep_hi, y
        lda pair2
        sta rep_cnt, y
        inc v_rep_sp, x
        rts

; TAL: back to the most recent HED while passes are left.
cmd_tal
        lda v_rep_sp, x
        bne +
        rts
+       dec v_rep_sp, x
        jsr stack_index_rep
        lda rep_cnt, y
        beq .again              ; for ever
        sec
        sbc #1
        sta rep_cnt, y
        bne .again
        rts                     ; done: the entry stays popped
.again
        inc v_rep_sp, x
        lda rep_lo, y
        sta zp_ptr
        lda rep_hi, y
        sta zp_ptr + 1
        rts

; Y = voice * STACK_DEPTH + v_rep_sp
stack_index_rep
        txa
        asl
        asl
        asl
        clc
        adc v_rep_sp, x
        tay
        rts
stack_index_call
        txa
        asl
        asl
        asl
        clc
        adc v_call_sp, x
        tay
        rts

; Cutoff = A * 8: F-C and the auto filter set the top eight of the eleven
; bits.
set_cutoff
        ldy #0
        sty cutoff_hi
        asl
        rol cutoff_hi
        asl
        rol cutoff_hi
        asl
        rol cutoff_hi
        sta cutoff_lo
        rts

; TPS: bit 0 is the sign. Upwards: (7 - bits 3-1) octaves and bits 7-4 half
; steps; downwards: bits 3-1 octaves and 11 - bits 7-4 half steps.
cmd_tps
        lsr
        and #7
        tay
        lda pair2
        lsr
        lsr
        lsr
        lsr
        sta zp_tmp              ; bits 7-4
        lda pair2
        and #1
        bne .negative
        lda octave_semitones, y ; (7 - o) * 12
        clc
        adc zp_tmp
        sta v_tps, x
        rts
.negative
        lda #84                 ; o * 12 = 84 - table[o]
        sec
        sbc octave_semitones, y
        clc
        adc #11
        sec
        sbc zp_tmp              ; o * 12 + 11 - bits 7-4
        eor #$FF                ; negate
        clc
        adc #1
        sta v_tps, x
        rts

; P-W: 12 bits, the top four in bits 7-4 of byte 1.
cmd_pw
        lda pair1
        lsr
        lsr
        lsr
        lsr
        sta v_pw_hi, x
        sta v_pw_set_hi, x
        lda pair2
        sta v_pw_lo, x
        sta v_pw_set_lo, x
        rts

; DTN: 12-bit two's complement, the top four bits in bits 7-4 of byte 1.
cmd_dtn
        lda pair2
        sta v_dtn_lo, x
        lda pair1
        lsr
        lsr
        lsr
        lsr
        cmp #8
        bcc +
        ora #$F0
+       sta v_dtn_hi, x
        rts

; POR: 14 bits, the top six in bits 7-2 of byte 1; frequency units a jiffy.
cmd_por
        lda pair1
        lsr
        lsr
        sta v_por_hi, x
        lda pair2
        sta v_por_lo, x
        rts

; JIF: a signed 10-bit count of 64-cycle units added to the timer period.
; As a word byte 2 : byte 1 with the six tag bits cleared it is the cycle
; offset itself.
cmd_jif
        lda pair1
        and #$C0
        clc
        adc timer_lo
        sta CIA1_TA_LO
        lda pair2
        adc timer_hi
        sta CIA1_TA_HI
        rts

; ---------------------------------------------------------------- $01 xx
group01
        lda pair1
        cmp #$01
        beq +
        rts                     ; $05, $09, ...: not defined
+       lda pair2
        and #$0F
        asl
        tay
        lda group01_commands + 1, y
        pha
        lda group01_commands, y
        pha
        lda pair2
        rts

group01_commands
        !word cmd_dcy - 1, cmd_skip - 1, cmd_cal - 1, cmd_switch_off - 1
        !word cmd_atk_sus - 1, cmd_skip - 1, cmd_def - 1, cmd_wav_fm - 1
        !word cmd_rls - 1, cmd_skip - 1, cmd_res - 1, cmd_switch_on - 1
        !word cmd_atk_sus - 1, cmd_skip - 1, cmd_vol - 1, cmd_control - 1

cmd_dcy
        lsr
        lsr
        lsr
        lsr
        sta zp_tmp
        lda v_ad, x
        and #$F0
        ora zp_tmp
        sta v_ad, x
        rts
cmd_rls
        lsr
        lsr
        lsr
        lsr
        sta zp_tmp
        lda v_sr, x
        and #$F0
        ora zp_tmp
        sta v_sr, x
        rts
cmd_atk_sus                     ; 0vvvv100 attack, 1vvvv100 sustain
        asl
        and #$F0
        sta zp_tmp
        lda pair2
        bmi .sustain
        lda v_ad, x
        and #$0F
        ora zp_tmp
        sta v_ad, x
        rts
.sustain
        lda v_sr, x
        and #$0F
        ora zp_tmp
        sta v_sr, x
        rts
cmd_wav_fm                      ; vvv00111 waveform, vvv10111 filter mode
        lsr
        lsr
        lsr
        lsr
        lsr
        tay
        lda pair2
        and #$10
        beq +
        sty filter_mode
        rts
+       lda waveform_bits, y
        sta v_wave, x
        rts
cmd_res
        lsr
        lsr
        lsr
        lsr
        sta resonance
        rts
cmd_vol
        lsr
        lsr
        lsr
        lsr
        sta volume
        rts

; DEF n: the phrase starts after this pair, for every voice. Inside a
; phrase being played it also opens a nested definition, whose END closes it
; and does not end the phrase.
cmd_def
        lsr
        lsr
        lsr
        lsr
.define                         ; A = phrase number
        pha
        lda v_call_sp, x
        beq +
        jsr stack_index_call
        lda call_defs - 1, y
        cmp #$FF
        beq +
        clc
        adc #1
        sta call_defs - 1, y
+       pla
        tay
        lda zp_ptr
        sta phrase_lo, y
        lda zp_ptr + 1
        sta phrase_hi, y
        rts

; CAL n: play phrase n up to its END, then come back. An undefined phrase
; or one nested deeper than the stack is not played.
cmd_cal
        lsr
        lsr
        lsr
        lsr
.call                           ; A = phrase number
        sta zp_tmp
        tay
        lda phrase_hi, y
        bne +
        rts
+       lda v_call_sp, x
        cmp #STACK_DEPTH
        bcc +
        rts
+       jsr stack_index_call
        lda zp_ptr
        sta call_lo, y
        lda zp_ptr + 1
        sta call_hi, y
        lda #0
        sta call_defs, y
        inc v_call_sp, x
        ldy zp_tmp
        lda phrase_lo, y
        sta zp_ptr
        lda phrase_hi, y
        sta zp_ptr + 1
        rts

; END: back from the phrase, unless it closes a definition nested in the
; phrase; outside a phrase it does nothing.
cmd_end
        lda v_call_sp, x
        bne +
        rts
+       jsr stack_index_call
        lda call_defs - 1, y
        beq +
        sec
        sbc #1
        sta call_defs - 1, y
        rts
+       dec v_call_sp, x
        jsr stack_index_call
        lda call_lo, y
        sta zp_ptr
        lda call_hi, y
        sta zp_ptr + 1
        rts

; $0F TAL, $2F END, $4F HLT; SRC, DST and the undefined codes are skipped.
cmd_control
        cmp #$0F
        bne +
        jmp cmd_tal
+       cmp #$2F
        beq cmd_end
        cmp #$4F
        beq +
        rts
+       jmp halt_voice

; xnnn0011 (switch off) and xnnn1011 (switch on); with bit 7 set they are
; DEF and CAL of the phrases 16-23.
cmd_switch_off
        bmi .def_high
        ldy #0
        beq .switch
cmd_switch_on
        bmi .cal_high
        ldy #1
.switch
        sty zp_tmp              ; 0 or 1
        lsr
        lsr
        lsr
        and #$0E
        tay
        lda switch_commands + 1, y
        pha
        lda switch_commands, y
        pha
        lda zp_tmp
        rts
.def_high
        jsr .phrase_high
        jmp .define
.cal_high
        jsr .phrase_high
        jmp .call
.phrase_high                    ; 1nnnx011: phrase 16 + nnn
        lsr
        lsr
        lsr
        lsr
        and #7
        ora #16
        rts

switch_commands
        !word sw_bmp - 1, sw_flt - 1, sw_rng - 1, sw_snc - 1
        !word sw_fx - 1, sw_3off - 1, cmd_skip - 1, sw_pv - 1

; Each switch gets A = 0 (the "off" form) or 1 (the "on" form).
sw_bmp                          ; 0 one step louder, 1 one step softer
        bne .softer
        lda volume
        cmp #15
        bcs +
        inc volume
+       rts
.softer
        lda volume
        beq +
        dec volume
+       rts
sw_flt
        tay
        lda voice_bit, x
        cpy #0
        beq +
        ora filter_route
        sta filter_route
        rts
+       eor #$FF
        and filter_route
        sta filter_route
        rts
sw_rng
        ldy #$04
        bne .modulation
sw_snc
        ldy #$02
.modulation                     ; Y = control register bit, A = on/off
        sty zp_tmp + 1
        cmp #0
        beq +
        tya
        ora v_mod, x
        sta v_mod, x
        rts
+       lda zp_tmp + 1
        eor #$FF
        and v_mod, x
        sta v_mod, x
        rts
sw_fx
        asl
        asl
        asl
        sta filter_ext
        rts
sw_3off
        lsr
        ror
        sta voice3_off
        rts
sw_pv                           ; 0 on, 1 off
        sta pv_off
        rts

; Waveforms 0-7: noise, triangle, sawtooth, both, pulse and mixtures.
waveform_bits
        !byte $80, $10, $20, $30, $40, $50, $60, $70
voice_bit
        !byte $01, $02, $04
