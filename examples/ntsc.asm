; The demo music for an NTSC machine.
;
; Exercises: the NTSC clock flag with vertical-blank timing, so the tune is
; played 60 times a second at 1022727 Hz; its note table is computed for the
; NTSC clock and it plays 7 frames per row.

!source "psid_header.asm"
+psid_header $1000, player_init, player_play, 1, 1, 0, PSID_NTSC, "Resonote Demo (NTSC)", "The Resonote developers", "2026 Resonote"

CLOCK_HZ = 1022727
!source "player.asm"
!source "demo_song.asm"

songTable:
    +song 7, demoOrder0, demoOrder1, demoOrder2
