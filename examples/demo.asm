; Resonote's main example: a 50 Hz PAL tune of about 30 seconds.
;
; Exercises: melody, bass and drums on the three voices; pulse (lead, chords,
; snare), sawtooth (bass), triangle (kick) and noise (drums); arpeggio
; chords; a delayed vibrato on the lead; a falling kick-drum pitch; a
; resonant low-pass filter sweep on the bass; and a hard restart on every
; note (gate cleared and set again inside one play call).

!source "psid_header.asm"
+psid_header $1000, player_init, player_play, 1, 1, 0, PSID_PAL, "Resonote Demo", "The Resonote developers", "2026 Resonote"

CLOCK_HZ = 985248
!source "player.asm"
!source "demo_song.asm"

songTable:
    +song 6, demoOrder0, demoOrder1, demoOrder2
