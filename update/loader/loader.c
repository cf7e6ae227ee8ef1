/* Second-stage loader of the USB controller: loaded into the controller's RAM by the update,
   it answers vendor request 0xA2 on endpoint 0:
     OUT (host to device): wValue = EEPROM offset, data = bytes to write;
     IN  (device to host): wValue = EEPROM offset, reads wLength bytes back.
   The boot EEPROM is a two-byte-address I2C EEPROM at bus address 0x51; it is written in pages
   of 32 bytes with acknowledge polling. A missing acknowledge stalls the request. */
#include "fx2regs.h"

#define EEPROM_ADDRESS 0x51
#define PAGE_BYTES 32
#define VREQ_EEPROM 0xA2

/* The simulator recognises the loader by this text. */
__code const char loader_tag[] = "TESSARYN-EEPROM-LOADER";

static __bit i2c_wait(void)
{
    unsigned int n = 60000;
    while (!(I2CS & I2CS_DONE)) {
        if ((I2CS & I2CS_BERR) || --n == 0)
            return 0;
    }
    return 1;
}

static void i2c_stop(void)
{
    unsigned int n = 60000;
    I2CS |= I2CS_STOP;
    while ((I2CS & I2CS_STOP) && --n)
        ;
}

static __bit i2c_put(unsigned char b)
{
    I2DAT = b;
    if (!i2c_wait())
        return 0;
    return (I2CS & I2CS_ACK) != 0;
}

static __bit i2c_start(unsigned char addressAndDirection)
{
    I2CS |= I2CS_START;
    return i2c_put(addressAndDirection);
}

static __bit ee_address(unsigned int offset)
{
    return i2c_start((unsigned char)(EEPROM_ADDRESS << 1)) && i2c_put((unsigned char)(offset >> 8)) && i2c_put((unsigned char)(offset & 0xFF));
}

/* Writes n bytes that lie within one page, then waits until the EEPROM acknowledges again. */
static __bit ee_write_page(unsigned int offset, volatile __xdata unsigned char *p, unsigned char n)
{
    unsigned char i;
    unsigned int tries;
    if (!ee_address(offset)) {
        i2c_stop();
        return 0;
    }
    for (i = 0; i < n; i++) {
        if (!i2c_put(p[i])) {
            i2c_stop();
            return 0;
        }
    }
    i2c_stop();
    for (tries = 5000; tries; tries--) {
        __bit ready = i2c_start((unsigned char)(EEPROM_ADDRESS << 1));
        i2c_stop();
        if (ready)
            return 1;
    }
    return 0;
}

static __bit ee_read(unsigned int offset, volatile __xdata unsigned char *p, unsigned char n)
{
    unsigned char i;
    if (!ee_address(offset) || !i2c_start((unsigned char)((EEPROM_ADDRESS << 1) | 1))) {
        i2c_stop();
        return 0;
    }
    if (n == 1)
        I2CS |= I2CS_LASTRD;
    i = I2DAT; /* starts the first byte */
    for (i = 0; i < n; i++) {
        if (!i2c_wait()) {
            i2c_stop();
            return 0;
        }
        if (n > 1 && i == n - 2)
            I2CS |= I2CS_LASTRD;
        if (i == n - 1)
            I2CS |= I2CS_STOP;
        p[i] = I2DAT;
    }
    return 1;
}

static void stall(void) { EP0CS |= EP0CS_STALL | EP0CS_HSNAK; }

static void handle_setup(void)
{
    unsigned char type = SETUPDAT[0];
    unsigned int offset = SETUPDAT[2] | ((unsigned int)SETUPDAT[3] << 8);
    unsigned int left = SETUPDAT[6] | ((unsigned int)SETUPDAT[7] << 8);
    unsigned char n, done, chunk;

    if ((type & 0x60) != 0x40 || SETUPDAT[1] != VREQ_EEPROM) {
        stall();
        return;
    }
    if (type & 0x80) {
        while (left) {
            n = left > 64 ? 64 : (unsigned char)left;
            if (!ee_read(offset, EP0BUF, n)) {
                stall();
                return;
            }
            EP0BCH = 0;
            EP0BCL = n;
            while (EP0CS & EP0CS_BUSY)
                ;
            offset += n;
            left -= n;
        }
    } else {
        while (left) {
            EP0BCL = 0; /* arms endpoint 0 for the next data packet */
            while (EP0CS & EP0CS_BUSY)
                ;
            n = EP0BCL;
            if (n == 0)
                break;
            for (done = 0; done < n; done += chunk) {
                chunk = PAGE_BYTES - ((offset + done) % PAGE_BYTES);
                if (chunk > n - done)
                    chunk = n - done;
                if (!ee_write_page(offset + done, EP0BUF + done, chunk)) {
                    stall();
                    return;
                }
            }
            offset += n;
            left -= n;
        }
    }
    EP0CS |= EP0CS_HSNAK;
}

void main(void)
{
    volatile char keep = loader_tag[0];
    (void)keep;
    I2CTL = 0;             /* 100 kHz */
    USBCS |= USBCS_RENUM;  /* endpoint 0 requests come to this program from now on */
    for (;;) {
        if (USBIRQ & USBIRQ_SUDAV) {
            USBIRQ = USBIRQ_SUDAV;
            handle_setup();
        }
    }
}
