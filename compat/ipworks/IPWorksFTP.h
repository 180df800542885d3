// The FTP network component: numbers of its properties, methods and events, event records, calls.
#pragma once

#include "compat/ipworks/IPWorksCommon.h"

// Opaque handle of one FTP component.
typedef struct IPWorksFTP IPWorksFTP;

// Properties (IPWorks_FTP_Set / IPWorks_FTP_Get). The kind of each value is in brackets. A text
// that a command carries (26, 28, 42, 25, 2) is refused with IPWORKS_ERR_INVALID_ARGUMENT when it
// holds CR, LF or NUL, and nothing is sent.
enum IPWorksFTPProperty {
    IPWORKS_FTP_PROP_COMMAND = 2,             // [text] sends one raw command line; the reply is logged
    IPWORKS_FTP_PROP_CONNECTED = 3,           // [integer] 1 while logged on; set 0 to drop the connection
    IPWORKS_FTP_PROP_FILE_SIZE = 11,          // [64-bit, read] size of the remote file (26), by SIZE
    IPWORKS_FTP_PROP_FIREWALL_TYPE = 14,      // [integer] 0 none; other kinds are refused at logon
    IPWORKS_FTP_PROP_FIREWALL_HOST = 15,      // [text]
    IPWORKS_FTP_PROP_FIREWALL_PASSWORD = 16,  // [text]
    IPWORKS_FTP_PROP_FIREWALL_PORT = 17,      // [integer]
    IPWORKS_FTP_PROP_FIREWALL_USER = 18,      // [text]
    IPWORKS_FTP_PROP_LOCAL_FILE = 21,         // [text] local file of a transfer
    IPWORKS_FTP_PROP_OVERWRITE = 23,          // [integer] 1 lets a download replace the local file
    IPWORKS_FTP_PROP_PASSIVE = 24,            // [integer] 1 passive (EPSV, then PASV), 0 active (EPRT/PORT)
    IPWORKS_FTP_PROP_PASSWORD = 25,           // [text]
    IPWORKS_FTP_PROP_REMOTE_FILE = 26,        // [text] remote file of a transfer; listing mask when listing
    IPWORKS_FTP_PROP_REMOTE_HOST = 27,        // [text]
    IPWORKS_FTP_PROP_REMOTE_PATH = 28,        // [text] set: changes the working folder (CWD) while
                                              // connected; read: the working folder (PWD)
    IPWORKS_FTP_PROP_REMOTE_PORT = 29,        // [integer] default 21
    IPWORKS_FTP_PROP_START_BYTE = 39,         // [text] decimal offset for the next transfers; "" none
    IPWORKS_FTP_PROP_TIMEOUT = 40,            // [integer] seconds a call may last, all its commands and
                                              // replies (preliminary ones included) and a whole listing
                                              // together, and one step of a transfer's data; 0: 60 to
                                              // connect, no bound afterwards
    IPWORKS_FTP_PROP_TRANSFER_MODE = 41,      // [integer] 1 text (TYPE A), 2 binary (TYPE I)
    IPWORKS_FTP_PROP_USER = 42,               // [text]
};

// Methods (IPWorks_FTP_Do). Those with a name take one UTF-8 text, zero-terminated or with its
// length; a name that holds CR, LF or NUL is refused as a property text is.
enum IPWorksFTPMethod {
    IPWORKS_FTP_METHOD_CONFIG = 4,         // "Name=Value": CalculatePercentDone, InBufferSize,
                                           // OutBufferSize, UseWindowsMessages, ShareDeadline (True:
                                           // the calls until False share one time-out from now)
    IPWORKS_FTP_METHOD_DELETE_FILE = 5,    // name or path
    IPWORKS_FTP_METHOD_DOWNLOAD = 7,       // remote file (26) into the local file (21); in binary
                                           // mode it must bring the size the server states, and a
                                           // stated size below the start byte (39) fails
    IPWORKS_FTP_METHOD_INTERRUPT = 8,      // the one call allowed from another thread
    IPWORKS_FTP_METHOD_LIST_NAMES = 9,     // NLST of the working folder; an entry event per name
    IPWORKS_FTP_METHOD_LIST_DETAILS = 10,  // LIST of the working folder; an entry event per line
    IPWORKS_FTP_METHOD_LOGOFF = 11,
    IPWORKS_FTP_METHOD_LOGON = 12,
    IPWORKS_FTP_METHOD_MAKE_FOLDER = 13,    // name or path
    IPWORKS_FTP_METHOD_REMOVE_FOLDER = 14,  // name or path
    IPWORKS_FTP_METHOD_RENAME = 15,         // the new name; the remote file (26) is renamed
    IPWORKS_FTP_METHOD_UPLOAD = 20,         // the local file (21) to the remote file (26)
};

// Result codes of the FTP component besides the shared ones.
enum IPWorksFTPResult {
    IPWORKS_FTP_ERR_ALREADY_CONNECTED = 104,
    IPWORKS_FTP_ERR_FIREWALL = 118,
    IPWORKS_FTP_ERR_SERVER_REPLY = 141,   // the server answered with an error reply; the last
                                          // error is "FTP protocol error: " and the reply
    IPWORKS_FTP_ERR_COMMUNICATION = 142,  // a reply that is no FTP reply, or too long
    IPWORKS_FTP_ERR_LOCAL_WRITE = 144,    // the local file could not be written
    IPWORKS_FTP_ERR_LOCAL_READ = 145,     // the local file could not be opened for reading
    IPWORKS_FTP_ERR_NO_REMOTE_FILE = 146,
    IPWORKS_FTP_ERR_DATA_CONNECTION = 147,  // the data connection failed or sent too long a line
    IPWORKS_FTP_ERR_LOCAL_EXISTS = 148,     // the local file exists and overwrite is off
    IPWORKS_FTP_ERR_LISTING_REFUSED = 149,  // a listing past 64 MiB of text or 1,000,000 lines, or one
                                            // holding NUL
    IPWORKS_FTP_ERR_NOT_CONNECTED = 1117,
};

// Events. Ids not listed are not raised by this component.
enum IPWorksFTPEvent {
    IPWORKS_FTP_EVENT_DIR_LIST = 2,
    IPWORKS_FTP_EVENT_PI_TRAIL = 5,
    IPWORKS_FTP_EVENT_TRANSFER = 9,
};

// Transfer directions.
enum { IPWORKS_FTP_TO_SERVER = 0, IPWORKS_FTP_FROM_SERVER = 1 };

// Event records. Texts are zero-terminated and owned by the component for the call's duration.
typedef struct {
    const char* line;      // the listing line as the server sent it
    const char* fileName;  // names listing: the whole line
    int isDir;
    int64_t fileSize;      // -1 when the line gives none
    const char* fileTime;  // the date and time as they stand in the line; "" when none
} IPWorksFTPDirListEvent;

typedef struct {
    int direction;        // 0 client to server, 1 server to client, 2 the component's own note
    const char* message;  // one protocol line without its line end
} IPWorksFTPPITrailEvent;

typedef struct {
    int direction;  // IPWORKS_FTP_TO_SERVER or IPWORKS_FTP_FROM_SERVER
    int64_t bytesTransferred;
    int percentDone;  // 0 while CalculatePercentDone is off or the total is unknown
    const unsigned char* data;
    int length;
} IPWorksFTPTransferEvent;

// Calls. Each returns a result code unless said otherwise.
IPWorksFTP* IPWorks_FTP_Create(IPWorksEventSink sink, void* context);
int IPWorks_FTP_Destroy(IPWorksFTP* component);
int IPWorks_FTP_Set(IPWorksFTP* component, int property, int index, const void* value, int length);
void* IPWorks_FTP_Get(IPWorksFTP* component, int property, int index, int* length, int64_t* value64);
int IPWorks_FTP_Do(IPWorksFTP* component, int method, int paramCount, void* params[], int paramLengths[]);
const char* IPWorks_FTP_GetLastError(IPWorksFTP* component);
int IPWorks_FTP_GetLastErrorCode(IPWorksFTP* component);
