/* The EZ-USB FX2 registers the EEPROM loader uses (addresses and bits of the controller's
   external-memory register block). */
#ifndef TESSARYN_FX2REGS_H
#define TESSARYN_FX2REGS_H

#define XREG(addr) (*(volatile __xdata unsigned char *)(addr))

#define CPUCS XREG(0xE600)
#define I2CS XREG(0xE678)
#define I2DAT XREG(0xE679)
#define I2CTL XREG(0xE67A)
#define USBIRQ XREG(0xE65D)
#define USBCS XREG(0xE680)
#define EP0BCH XREG(0xE68A)
#define EP0BCL XREG(0xE68B)
#define EP0CS XREG(0xE6A0)
#define SETUPDAT ((volatile __xdata unsigned char *)0xE6B8)
#define EP0BUF ((volatile __xdata unsigned char *)0xE740)

/* I2CS */
#define I2CS_START 0x80
#define I2CS_STOP 0x40
#define I2CS_LASTRD 0x20
#define I2CS_BERR 0x04
#define I2CS_ACK 0x02
#define I2CS_DONE 0x01
/* USBIRQ */
#define USBIRQ_SUDAV 0x01
/* USBCS */
#define USBCS_RENUM 0x02
/* EP0CS */
#define EP0CS_HSNAK 0x80
#define EP0CS_BUSY 0x02
#define EP0CS_STALL 0x01

#endif
