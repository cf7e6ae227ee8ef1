#ifndef WIRELET_H
#define WIRELET_H

/* wirelet: TCP connections that exchange framed messages (a 36-byte little-endian header
   followed by the payload). A host loads libwirelet.so and calls these nine functions; results
   are TCP_OK or a negative TCP_ERR_* code. Every payload a receive call hands out is released
   with ReleaseData.

   Settings (read from the environment at each Init):
     WIRELET_MAX_PAYLOAD_BYTES  largest payload accepted from the peer (default 67108864, 64 MiB);
                                a header announcing more, or a negative length, is skipped.
     WIRELET_MAX_QUEUED_BYTES   received bytes a connection queues before it stops reading from
                                the socket until the host receives (default 4194304, 4 MiB). */

#ifdef __cplusplus
extern "C" {
#endif

#define TCP_OK 0
#define TCP_ERR_CONNECT (-1)
#define TCP_ERR_STARTUP (-2)
#define TCP_ERR_SEND (-3)
#define TCP_ERR_NO_FRAME (-4)
#define TCP_ERR_PARTIAL_FRAME (-5)
#define TCP_ERR_DISCONNECTED (-6)
#define TCP_ERR_BAD_HANDLE (-7)
#define TCP_ERR_SOCKET (-8)
#define TCP_ERR_PEER_ERROR (-9)
#define TCP_ERR_BUSY (-10)

#define WIRELET_API __attribute__((visibility("default")))

WIRELET_API int ModuleType(void);
WIRELET_API int ModuleVersion(void);
WIRELET_API int Init(const char* host, int port);
WIRELET_API int Send(int handle, int command, int type, const void* data, int length);
WIRELET_API int SendEx(int handle, int command, int type, const void* data, int length, int param1, int param2,
                       int param3);
WIRELET_API int Receive(int handle, int* command, int* type, void** data, int* length);
WIRELET_API int ReceiveEx(int handle, int* command, int* type, int* param1, int* param2, void** data, int* length,
                          int* param3);
WIRELET_API void ReleaseData(void** data);
WIRELET_API int UnInit(int handle);

/* Function types for hosts that look the functions up with dlsym. */
typedef int (*WireletModuleTypeFn)(void);
typedef int (*WireletModuleVersionFn)(void);
typedef int (*WireletInitFn)(const char*, int);
typedef int (*WireletSendFn)(int, int, int, const void*, int);
typedef int (*WireletSendExFn)(int, int, int, const void*, int, int, int, int);
typedef int (*WireletReceiveFn)(int, int*, int*, void**, int*);
typedef int (*WireletReceiveExFn)(int, int*, int*, int*, int*, void**, int*, int*);
typedef void (*WireletReleaseDataFn)(void**);
typedef int (*WireletUnInitFn)(int);

#ifdef __cplusplus
}
#endif

#endif
