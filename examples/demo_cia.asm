; The demo music timed by CIA 1 timer A at twice the usual rate.
;
; Exercises: a PAL tune whose speed bit selects CIA timing; the init routine
; sets timer A to 9852 cycles (985248 / 100), so the play routine runs 100
; times a second, with 12 frames per row to keep the tempo of the demo.

!source "psid_header.asm"
+psid_header $1000, init, player_play, 1, 1, 1, PSID_PAL, "Resonote Demo (CIA 2x)", "The Resonote developers", "2026 Resonote"

TIMER_A = 9852

init:
    ldx #<TIMER_A
    stx $dc04
    ldx #>TIMER_A
    stx $dc05
    ldx #$81                        ; timer A interrupt on, as a player sets it
    stx $dc0d
    ldx #$11                        ; start timer A, continuous, load the latch
    stx $dc0e
    jmp player_init

CLOCK_HZ = 985248
!source "player.asm"
!source "demo_song.asm"

songTable:
    +song 12, demoOrder0, demoOrder1, demoOrder2
