// The SFTP network component: numbers of its properties, methods and events, event records, calls.
#pragma once

#include "compat/ipworks/IPWorksCommon.h"

// Opaque handle of one SFTP component.
typedef struct IPWorksSFTP IPWorksSFTP;

// Properties (IPWorksSSH_SFTP_Set / IPWorksSSH_SFTP_Get). The kind of each value is in brackets.
// Relative remote paths are taken from the current remote folder (35). A name for the server (34,
// 35, 48, 46) that holds CR, LF or NUL is refused with IPWORKS_ERR_INVALID_ARGUMENT.
enum IPWorksSFTPProperty {
    IPWORKS_SFTP_PROP_CONNECTED = 3,            // [integer, read] 1 while the session is open; a step
                                                // that outlasts the time-out or loses the connection
                                                // ends it
    IPWORKS_SFTP_PROP_IS_FOLDER = 16,           // [integer, read] the item of 34 is a folder (a link
                                                // is not: items are looked at without following)
    IPWORKS_SFTP_PROP_FILE_SIZE = 21,           // [64-bit, read] size of the item of 34
    IPWORKS_SFTP_PROP_FILE_EXISTS = 22,         // [integer, read] an item exists at 34
    IPWORKS_SFTP_PROP_FIREWALL_TYPE = 24,       // [integer] 0 none; no proxy kind is supported
    IPWORKS_SFTP_PROP_FIREWALL_HOST = 25,       // [text]
    IPWORKS_SFTP_PROP_FIREWALL_PASSWORD = 26,   // [text, write only]
    IPWORKS_SFTP_PROP_FIREWALL_PORT = 27,       // [integer]
    IPWORKS_SFTP_PROP_FIREWALL_USER = 28,       // [text]
    IPWORKS_SFTP_PROP_LOCAL_FILE = 30,          // [text] local file of the next transfer
    IPWORKS_SFTP_PROP_OVERWRITE = 33,           // [integer] a download may replace the local file
    IPWORKS_SFTP_PROP_REMOTE_FILE = 34,         // [text] remote item of transfers, rename, queries
    IPWORKS_SFTP_PROP_REMOTE_PATH = 35,         // [text] current remote folder; set while connected,
                                                // a relative value is taken from the one before;
                                                // empty at log-on means the user's home folder
    IPWORKS_SFTP_PROP_AUTH_MODE = 37,           // [integer] 2 password, 3 public key
    IPWORKS_SFTP_PROP_KEY_STORE = 39,           // [bytes] key file path (type 6) or key text (type 7)
    IPWORKS_SFTP_PROP_KEY_STORE_PASSWORD = 40,  // [text, write only] passphrase of the key
    IPWORKS_SFTP_PROP_KEY_STORE_TYPE = 41,      // [integer] see IPWorksSFTPKeyStoreType
    IPWORKS_SFTP_PROP_KEY_SUBJECT = 42,         // [text] which key of the store; "*" the first
    IPWORKS_SFTP_PROP_ENCRYPTION = 44,          // [text] ciphers offered, comma-separated, preferred
                                                // first; ones this build lacks are left out
    IPWORKS_SFTP_PROP_PASSWORD = 46,            // [text, write only]
    IPWORKS_SFTP_PROP_USER = 48,                // [text]
    IPWORKS_SFTP_PROP_START_BYTE = 49,          // [64-bit] offset at which the next upload starts
                                                // in both files; 0 replaces the remote file
    IPWORKS_SFTP_PROP_TIMEOUT = 50,             // [integer] seconds one step may wait for the server,
                                                // and a listing may take as a whole
};

// Key-store types; the others of 2 to 13 are known kinds that this component cannot read, and
// log-on with them fails.
enum IPWorksSFTPKeyStoreType {
    IPWORKS_SFTP_KEY_PEM_FILE = 6,  // a private key file (PEM or OpenSSH form)
    IPWORKS_SFTP_KEY_PEM_BLOB = 7,  // the same key text held in the property
};

// Methods (IPWorksSSH_SFTP_Do). Path parameters are texts, zero-terminated or with their length;
// one that holds CR, LF or NUL is refused as a property name is.
enum IPWorksSFTPMethod {
    IPWORKS_SFTP_METHOD_CONFIG = 3,          // "Name=Value": FiletimeFormat (tokens yyyy MM dd HH mm
                                             // ss), TranferMode (accepted, binary always)
    IPWORKS_SFTP_METHOD_DELETE_FILE = 5,     // path
    IPWORKS_SFTP_METHOD_DOWNLOAD = 7,        // 34 into 30, through a temporary sibling of 30; it
                                             // must bring the size the server states (FSTAT of
                                             // the open file, else STAT of its path)
    IPWORKS_SFTP_METHOD_INTERRUPT = 11,      // may be called from any thread
    IPWORKS_SFTP_METHOD_LIST = 12,           // lists 35; one DirList event per entry, failing past
                                             // 1,000,000 entries or 64 MiB of names
    IPWORKS_SFTP_METHOD_MAKE_FOLDER = 13,    // path
    IPWORKS_SFTP_METHOD_REMOVE_FOLDER = 15,  // path of an empty folder
    IPWORKS_SFTP_METHOD_RENAME = 16,         // new name or path for 34
    IPWORKS_SFTP_METHOD_LOG_OFF = 22,
    IPWORKS_SFTP_METHOD_LOG_ON = 23,  // host text, port integer
    IPWORKS_SFTP_METHOD_UPLOAD = 25,  // 30 to 34 from offset 49
};

// Events, raised on the thread that runs the method. A sink that answers a listing entry with a
// nonzero result ends the listing there, as a success.
enum IPWorksSFTPEvent {
    IPWORKS_SFTP_EVENT_DIR_LIST = 3,
    IPWORKS_SFTP_EVENT_AUTHENTICATION_PROMPT = 8,
    IPWORKS_SFTP_EVENT_SERVER_AUTHENTICATION = 9,
    IPWORKS_SFTP_EVENT_TRANSFER = 12,
};

// Results of the SFTP component besides the shared ones.
enum IPWorksSFTPResult {
    IPWORKS_SFTP_ERR_ALREADY_CONNECTED = 104,
    IPWORKS_SFTP_ERR_FIREWALL = 118,
    IPWORKS_SFTP_ERR_LISTING_TOO_LONG = 149,  // a listing past 64 MiB of names or 1,000,000 entries
    IPWORKS_SFTP_ERR_VERSION = 1102,          // the server's SFTP version is not supported
    IPWORKS_SFTP_ERR_COMMAND = 1103,          // the server refused the request
    IPWORKS_SFTP_ERR_BAD_RESPONSE = 1105,
    IPWORKS_SFTP_ERR_NO_SUCH_PATH = 1106,
    IPWORKS_SFTP_ERR_NO_FILE_SET = 1107,       // a transfer without local or remote file
    IPWORKS_SFTP_ERR_LOCAL_EXISTS = 1108,      // the local file exists and overwrite is off
    IPWORKS_SFTP_ERR_SSH = 1109,               // the SSH session could not be set up
    IPWORKS_SFTP_ERR_AUTHENTICATION = 1110,    // the server refused the user's credentials
    IPWORKS_SFTP_ERR_HOST_KEY_REFUSED = 1111,  // the host key was not accepted
    IPWORKS_SFTP_ERR_NOT_CONNECTED = 1117,
};

typedef struct {
    const char* dirEntry;  // the server's long listing line
    const char* fileName;
    int fileNameLength;  // bytes of fileName (a name may hold a NUL)
    int isFolder;        // a link is not a folder
    int64_t fileSize;
    const char* fileTime;  // local time in the FiletimeFormat
} IPWorksSFTPDirListEvent;

// One keyboard-interactive prompt; the sink answers with response (not copied: it must stay valid
// until the log-on ends) or leaves it null for an empty answer.
typedef struct {
    const char* instruction;
    const char* prompt;
    int echo;
    const char* response;
    int responseLength;
} IPWorksSFTPAuthenticationPromptEvent;

// The server's host key; the sink sets accept to let the log-on go on.
typedef struct {
    const unsigned char* hostKey;
    int hostKeyLength;
    const char* fingerprint;   // "SHA256:" and the unpadded base64 of the key's SHA-256
    const char* keyAlgorithm;  // "ssh-ed25519", "ssh-rsa", ...
    int accept;
} IPWorksSFTPServerAuthenticationEvent;

typedef struct {
    int direction;             // 0 upload, 1 download
    int64_t bytesTransferred;  // of this transfer, resumed bytes not counted
    int percentDone;
} IPWorksSFTPTransferEvent;

// Calls. Each returns a result code (IPWorksResult) unless said otherwise.
IPWorksSFTP* IPWorksSSH_SFTP_Create(IPWorksEventSink sink, void* context);
int IPWorksSSH_SFTP_Destroy(IPWorksSFTP* component);
int IPWorksSSH_SFTP_Set(IPWorksSFTP* component, int property, int index, const void* value, int length);
void* IPWorksSSH_SFTP_Get(IPWorksSFTP* component, int property, int index, int* length, int64_t* value64);
int IPWorksSSH_SFTP_Do(IPWorksSFTP* component, int method, int paramCount, void* params[], int paramLengths[]);
const char* IPWorksSSH_SFTP_GetLastError(IPWorksSFTP* component);
// The code of the last failure, also of a failed property read.
int IPWorksSSH_SFTP_GetLastErrorCode(IPWorksSFTP* component);
