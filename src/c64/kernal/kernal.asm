; Resonote's KERNAL stand-in for tunes that run on the whole machine (RSID).
;
; Not the C64's KERNAL: only the entry and exit routines that interrupt
; handlers reach, at the addresses the C64's KERNAL has them, written for
; Resonote from the machine's public description. Every other byte is RTS,
; so a call of any other KERNAL routine returns at once. The image covers
; $E000-$FFFF and is mapped in as the KERNAL ROM (processor port bit 1).
;
;   $FF48  IRQ and BRK entry: saves A, X and Y on the stack and goes on
;          through the vector at $0316 for BRK (B set in the pushed status),
;          else through $0314.
;   $EA31  the default IRQ handler: counts the jiffy clock ($A0-$A2, high
;          byte first, as the KERNAL keeps it), acknowledges CIA 1 and
;          returns.
;   $EA7B  the end of the default IRQ handler: where the KERNAL scans the
;          keyboard (no key is ever pressed here: nothing to do), then
;          $EA7E.
;   $EA7E  acknowledges CIA 1, then $EA81.
;   $EA81  restores Y, X and A and returns from the interrupt.
;   $FE43  NMI entry: sets I and goes on through the vector at $0318.
;   $FE47  the default NMI handler: saves the registers, acknowledges
;          CIA 2 and ends through $FEBC.
;   $FE66  the default BRK handler: returns from the interrupt.
;   $FEBC  restores Y, X and A and returns from the interrupt.
;   $FCE2  reset: waits for ever with interrupts enabled (never reached:
;          the machine starts with the tune's init routine).
;   $FFFA  hardware vectors: NMI $FE43, reset $FCE2, IRQ/BRK $FF48.

RTS_OPCODE = $60
CIA1_ICR = $DC0D
CIA2_ICR = $DD0D
IRQ_VECTOR = $0314
BRK_VECTOR = $0316
NMI_VECTOR = $0318
JIFFY_CLOCK = $A0

* = $E000
        !fill $EA31 - *, RTS_OPCODE

; $EA31
default_irq
        inc JIFFY_CLOCK + 2
        bne +
        inc JIFFY_CLOCK + 1
        bne +
        inc JIFFY_CLOCK
+       lda CIA1_ICR
        jmp restore_irq

        !fill $EA7B - *, RTS_OPCODE
; $EA7B: a handler that ends here expects the keyboard scan and the rest
        jmp acknowledge_irq
; $EA7E
acknowledge_irq
        lda CIA1_ICR
; $EA81
restore_irq
        pla
        tay
        pla
        tax
        pla
        rti

        !fill $FCE2 - *, RTS_OPCODE
; $FCE2
reset
        cli
-       jmp -

        !fill $FE43 - *, RTS_OPCODE
; $FE43
nmi_entry
        sei
        jmp (NMI_VECTOR)
; $FE47
default_nmi
        pha
        txa
        pha
        tya
        pha
        lda CIA2_ICR
        jmp restore_nmi

        !fill $FE66 - *, RTS_OPCODE
; $FE66
default_brk
        jmp restore_irq

        !fill $FEBC - *, RTS_OPCODE
; $FEBC: the same restore as $EA81
restore_nmi
        jmp restore_irq

        !fill $FF48 - *, RTS_OPCODE
; $FF48
irq_entry
        pha
        txa
        pha
        tya
        pha
        tsx
        lda $0104,x             ; the status the interrupt pushed
        and #$10                ; B: the entry came from a BRK
        beq +
        jmp (BRK_VECTOR)
+       jmp (IRQ_VECTOR)

        !fill $FFFA - *, RTS_OPCODE
        !word nmi_entry
        !word reset
        !word irq_entry
