#include "core/errcodes.h"

#include "core/tracestream.h"

namespace {

struct ErrorEntry {
    int16_t code;
    const char* name;
};

// Stored in this order (not sorted: 10101 stands before 10091), closed by code 0.
constexpr ErrorEntry errorTable[] = {
    {5000, "TIMEOUT"},         {5001, "CANCELLED"},        {10004, "EINTR"},
    {10009, "EBADF"},          {10013, "EACCES"},          {10014, "EFAULT"},
    {10022, "EINVAL"},         {10024, "EMFILE"},          {10035, "EWOULDBLOCK"},
    {10036, "EINPROGRESS"},    {10037, "EALREADY"},        {10038, "ENOTSOCK"},
    {10039, "EDESTADDRREQ"},   {10040, "EMSGSIZE"},        {10041, "EPROTOTYPE"},
    {10042, "ENOPROTOOPT"},    {10043, "EPROTONOSUPPORT"}, {10044, "ESOCKTNOSUPPORT"},
    {10045, "EOPNOTSUPP"},     {10046, "EPFNOSUPPORT"},    {10047, "EAFNOSUPPORT"},
    {10048, "EADDRINUSE"},     {10049, "EADDRNOTAVAIL"},   {10050, "ENETDOWN"},
    {10051, "ENETUNREACH"},    {10052, "ENETRESET"},       {10053, "ECONNABORTED"},
    {10054, "ECONNRESET"},     {10055, "ENOBUFS"},         {10056, "EISCONN"},
    {10057, "ENOTCONN"},       {10058, "ESHUTDOWN"},       {10059, "ETOOMANYREFS"},
    {10060, "ETIMEDOUT"},      {10061, "ECONNREFUSED"},    {10062, "ELOOP"},
    {10063, "ENAMETOOLONG"},   {10064, "EHOSTDOWN"},       {10065, "EHOSTUNREACH"},
    {10066, "ENOTEMPTY"},      {10067, "EPROCLIM"},        {10068, "EUSERS"},
    {10069, "EDQUOT"},         {10070, "ESTALE"},          {10071, "EREMOTE"},
    {10101, "EDISCON"},        {10091, "SYSNOTREADY"},     {10092, "VERNOTSUPPORTED"},
    {10093, "NOTINITIALISED"}, {11001, "HOST_NOT_FOUND"},  {11002, "TRY_AGAIN"},
    {11003, "NO_RECOVERY"},    {11004, "NO_DATA"},         {0, nullptr},
};

} // namespace

const char* errorName(int16_t code)
{
    if (code == 0) {
        return "";
    }
    for (const ErrorEntry* entry = errorTable; entry->code != 0; ++entry) {
        if (entry->code == code) {
            return entry->name;
        }
    }
    TraceStream line;
    line << "Unknown code " << uint16_t(code) << TraceStream::ends;
    return line.text;
}
