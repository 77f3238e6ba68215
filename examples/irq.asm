; The demo music driven by the tune's own raster interrupt handler.
;
; Exercises: play address 0. The init routine installs its handler through
; the KERNAL vector at $0314 and leaves the processor port with the KERNAL
; mapped in, so the handler is found at $0314; the handler acknowledges the
; interrupt, plays one frame and leaves through the KERNAL's $EA31.

!source "psid_header.asm"
+psid_header $1000, init, 0, 1, 1, 0, PSID_PAL, "Resonote Demo (IRQ)", "The Resonote developers", "2026 Resonote"

init:
    sei
    jsr player_init
    lda #<irq
    sta $0314
    lda #>irq
    sta $0315
    lda #$7f                        ; no CIA 1 interrupts
    sta $dc0d
    lda #$01                        ; raster interrupt on line $FA
    sta $d01a
    lda #$fa
    sta $d012
    lda $d011
    and #$7f
    sta $d011
    cli
    rts

irq:
    asl $d019                       ; acknowledge the raster interrupt
    jsr player_play
    jmp $ea31

CLOCK_HZ = 985248
!source "player.asm"
!source "demo_song.asm"

songTable:
    +song 6, demoOrder0, demoOrder1, demoOrder2
