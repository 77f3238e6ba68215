; Three songs in one tune, the second one the default.
;
; Exercises: song selection through A at init (0 = first song) and per-song
; speed bits. Song 1 is the demo, song 2 a short jingle (vertical blank,
; 50 Hz), song 3 a drum loop timed by CIA 1 timer A, which the init routine
; sets to 19656 cycles (about 50 calls a second) only for that song.

!source "psid_header.asm"
+psid_header $1000, init, player_play, 3, 2, 4, PSID_PAL, "Resonote Songs", "The Resonote developers", "2026 Resonote"

TIMER_A = 19656

init:
    cmp #2
    bne +
    ldx #<TIMER_A
    stx $dc04
    ldx #>TIMER_A
    stx $dc05
+   jmp player_init

CLOCK_HZ = 985248
!source "player.asm"
!source "demo_song.asm"

songTable:
    +song 6, demoOrder0, demoOrder1, demoOrder2
    +song 5, jingleOrder0, jingleOrder1, jingleOrder2
    +song 6, silentOrder, silentOrder, drumOrder2
