#include "wire/recordtypes.h"

#include <algorithm>
#include <iterator>

#include "core/asciicase.h"
#include "core/tracestream.h"

namespace {

using enum FieldKind;
constexpr Reading Loose = Reading::Loose;
constexpr Reading Exact = Reading::Exact;

// The layouts: the fields of RDATA in wire order, and how they are read.
constexpr RdataLayout NoLayout{};
constexpr RdataLayout OneName{{Name}, 1, Loose};                            // RFC 1035 section 3.3
constexpr RdataLayout TwoNames{{Name, Name}, 2, Loose};                     // MINFO, RP
constexpr RdataLayout NumberAndName{{U16, Name}, 2, Loose};                 // MX, AFSDB, RT
constexpr RdataLayout CharacterStrings{{Strings}, 1, Loose};                // TXT and its kin
constexpr RdataLayout Soa{{Name, Name, U32, U32, U32, U32, U32}, 7, Loose}; // RFC 1035 3.3.13
constexpr RdataLayout Address{{Ipv4}, 1, Exact};            // RFC 1035 section 3.4.1
constexpr RdataLayout Aaaa{{Ipv6}, 1, Exact};               // RFC 3596 section 2.2
constexpr RdataLayout Srv{{U16, U16, U16, Name}, 4, Exact}; // RFC 2782
constexpr RdataLayout Naptr{{U16, U16, String, String, String, Name}, 6, Exact}; // RFC 3403 4.1
constexpr RdataLayout Ds{{U16, U8, U8, Hex}, 4, Exact};               // RFC 4034 section 5.1
constexpr RdataLayout Sshfp{{U8, U8, Hex}, 3, Exact};                 // RFC 4255 section 3.1
constexpr RdataLayout Dnskey{{U16, U8, U8, Base64}, 4, Exact};        // RFC 4034 section 2.1
constexpr RdataLayout Tlsa{{U8, U8, U8, Hex}, 4, Exact};              // RFC 6698 section 2.1
constexpr RdataLayout Svcb{{U16, Name, ServiceParameters}, 3, Exact}; // RFC 9460 section 2.2
constexpr RdataLayout Caa{{U8, Tag, Text}, 3, Exact};                 // RFC 8659 section 4.1
// The layouts that only the open rules read (those read every layout exactly).
constexpr RdataLayout KeyBytes{{Base64}, 1, Exact};    // OPENPGPKEY, DHCID
constexpr RdataLayout Uri{{U16, U16, Text}, 3, Exact}; // RFC 7553 section 4.5
constexpr RdataLayout Rrsig{
    {TypeCode, U8, U8, U32, Time, Time, U16, Name, Base64}, 9, Exact}; // RFC 4034 section 3.1
constexpr RdataLayout Nsec{{Name, TypeBitmap}, 2, Exact};              // RFC 4034 section 4.1
constexpr RdataLayout Nsec3{
    {U8, U8, U16, Salt, HashedName, TypeBitmap}, 6, Exact};      // RFC 5155 section 3.2
constexpr RdataLayout Nsec3param{{U8, U8, U16, Salt}, 4, Exact}; // RFC 5155 section 4.2
constexpr RdataLayout Zonemd{{U32, U8, U8, Hex}, 4, Exact};      // RFC 8976 section 2.2
constexpr RdataLayout Csync{{U32, U16, TypeBitmap}, 3, Exact};   // RFC 7477 section 2.1
constexpr RdataLayout Eui48Address{{Eui48}, 1, Exact};           // RFC 7043 section 3.1
constexpr RdataLayout Eui64Address{{Eui64}, 1, Exact};           // RFC 7043 section 4.1
constexpr RdataLayout Locator{{U16, Locator64}, 2, Exact};       // NID, L64 (RFC 6742)
constexpr RdataLayout Locator32{{U16, Ipv4}, 2, Exact};          // L32, RFC 6742 section 2.3
constexpr RdataLayout Wks{{Ipv4, U8, PortBitmap}, 3, Exact};     // RFC 1035 section 3.4.2
constexpr RdataLayout NsapAddress{{Nsap}, 1, Exact};             // RFC 1706 section 5
constexpr RdataLayout Loc{{Location}, 1, Exact};                 // RFC 1876 section 2
constexpr RdataLayout Cert{{CertificateType, U16, Algorithm, Base64}, 4, Exact}; // RFC 4398 2

constexpr ClassicLine Unexpected = ClassicLine::Unexpected;
constexpr ClassicLine Rfc1035 = ClassicLine::Rfc1035;
constexpr ClassicLine Today = ClassicLine::Today;

// Codes 0..23 and 252..255 as Dromble has always named them (where the registry's name
// differs, that is the row's other word); the others as IANA's registry names them. Rows
// in order of code. The types above 23 that were added for the full presentation only
// keep ClassicLine::Unexpected: their classic lines and the classic walk stay as they were.
constexpr RecordType Types[] = {
    {0, "??", NoLayout, Unexpected, MaxFields, nullptr, -1, "TYPE0"},
    {1, "A", Address, Rfc1035, MaxFields, "Address (A)", 0},
    {2, "NS", OneName, Rfc1035, MaxFields, "Name Server (NS)", 8},
    {3, "MD", OneName, Rfc1035, MaxFields, "Mail Destination (MD)", 15},
    {4, "MF", OneName, Rfc1035, MaxFields, "Mail Forwarder (MF)", 16},
    {5, "CNAME", OneName, Rfc1035, MaxFields, "Canonical (CNAME)", 1},
    // The classic line shows SOA's two names, not its five numbers.
    {6, "SOA", Soa, Rfc1035, 2, "Zone Authority (SOA)", 12},
    {7, "MB", OneName, Rfc1035, MaxFields, "Mail Box (MB)", 3},
    {8, "MG", OneName, Rfc1035, MaxFields, "Mail Group (MG)", 4},
    {9, "MR", OneName, Rfc1035, MaxFields, "Mail Rename (MR)", 6},
    {10, "NULL"},
    {11, "WKS", Wks, Unexpected, MaxFields, "Well Known Services (WKS)", 17},
    {12, "PTR", OneName, Rfc1035, MaxFields, "Pointer (PTR)", 10},
    {13, "HINFO", CharacterStrings, Rfc1035, MaxFields, "Host Info (HINFO)", 2},
    {14, "MINFO", TwoNames, Rfc1035, MaxFields, "Mail Info (MINFO)", 5},
    {15, "MX", NumberAndName, Rfc1035, MaxFields, "Mail Exchange (MX)", 7},
    {16, "TXT", CharacterStrings, Rfc1035, MaxFields, "Text (TXT)", 11},
    {17, "RP", TwoNames, Rfc1035, MaxFields, "Responsible Person (RP)", 18},
    {18, "AFSDB", NumberAndName, Rfc1035, MaxFields, "AFS Database (AFSDB)", 19},
    {19, "X25", CharacterStrings, Rfc1035, MaxFields, "X.25 Address (X25)", 20},
    {20, "ISDN", CharacterStrings, Rfc1035, MaxFields, "ISDN Address (ISDN)", 21},
    {21, "RT", NumberAndName, Rfc1035, MaxFields, "Route Through (RT)", 22},
    // The classic lines show NSAP and NSAPPTR as strings; they are an address and a name.
    {22, "NSAP", CharacterStrings, Rfc1035, MaxFields, "NSAP Address (NSAP)", 23, nullptr,
     NsapAddress},
    {23, "NSAPPTR", CharacterStrings, Rfc1035, MaxFields, "NSAP Pointer (NSAPPTR)", 24, "NSAP-PTR",
     OneName},
    {24, "SIG"},
    {25, "KEY"},
    {26, "PX"},
    {27, "GPOS"},
    {28, "AAAA", Aaaa, Today, MaxFields, "IPv6 Address (AAAA)", 9},
    {29, "LOC", Loc, Unexpected, MaxFields, "Location (LOC)", 25},
    {30, "NXT"},
    {31, "EID"},
    {32, "NIMLOC"},
    {33, "SRV", Srv, Today, MaxFields, "Service (SRV)", 13},
    {34, "ATMA"},
    {35, "NAPTR", Naptr, Today, MaxFields, "Naming Authority (NAPTR)", 26},
    {36, "KX", NumberAndName, Unexpected, MaxFields, "Key Exchanger (KX)", 27},
    {37, "CERT", Cert, Unexpected, MaxFields, "Certificate (CERT)", 28},
    {38, "A6"},
    {39, "DNAME", OneName, Unexpected, MaxFields, "Delegation Name (DNAME)", 29},
    {40, "SINK"},
    {41, "OPT"},
    {42, "APL"},
    {43, "DS", Ds, Today, MaxFields, "Delegation Signer (DS)", 30},
    {44, "SSHFP", Sshfp, Today, MaxFields, "SSH Fingerprint (SSHFP)", 31},
    {45, "IPSECKEY"},
    {46, "RRSIG", Rrsig, Unexpected, MaxFields, "Signature (RRSIG)", 32},
    {47, "NSEC", Nsec, Unexpected, MaxFields, "Next Secure (NSEC)", 33},
    {48, "DNSKEY", Dnskey, Today, MaxFields, "DNS Key (DNSKEY)", 34},
    {49, "DHCID", KeyBytes, Unexpected, MaxFields, "DHCP Identifier (DHCID)", 35},
    {50, "NSEC3", Nsec3, Unexpected, MaxFields, "Hashed Next Secure (NSEC3)", 36},
    {51, "NSEC3PARAM", Nsec3param, Unexpected, MaxFields, "NSEC3 Parameters (NSEC3PARAM)", 37},
    {52, "TLSA", Tlsa, Today, MaxFields, "TLS Association (TLSA)", 38},
    {53, "SMIMEA", Tlsa, Unexpected, MaxFields, "S/MIME Association (SMIMEA)", 39},
    {55, "HIP"},
    {56, "NINFO"},
    {57, "RKEY"},
    {58, "TALINK"},
    {59, "CDS", Ds, Unexpected, MaxFields, "Child DS (CDS)", 40},
    {60, "CDNSKEY", Dnskey, Unexpected, MaxFields, "Child DNS Key (CDNSKEY)", 41},
    {61, "OPENPGPKEY", KeyBytes, Unexpected, MaxFields, "OpenPGP Key (OPENPGPKEY)", 42},
    {62, "CSYNC", Csync, Unexpected, MaxFields, "Child Sync (CSYNC)", 43},
    {63, "ZONEMD", Zonemd, Unexpected, MaxFields, "Zone Digest (ZONEMD)", 44},
    {64, "SVCB", Svcb, Today, MaxFields, "Service Binding (SVCB)", 45},
    {65, "HTTPS", Svcb, Today, MaxFields, "HTTPS Binding (HTTPS)", 46},
    {99, "SPF", CharacterStrings, Unexpected, MaxFields, "Sender Policy (SPF)", 47},
    {100, "UINFO"},
    {101, "UID"},
    {102, "GID"},
    {103, "UNSPEC"},
    {104, "NID", Locator, Unexpected, MaxFields, "Node Identifier (NID)", 48},
    {105, "L32", Locator32, Unexpected, MaxFields, "32-bit Locator (L32)", 49},
    {106, "L64", Locator, Unexpected, MaxFields, "64-bit Locator (L64)", 50},
    {107, "LP", NumberAndName, Unexpected, MaxFields, "Locator Pointer (LP)", 51},
    {108, "EUI48", Eui48Address, Unexpected, MaxFields, "EUI-48 Address (EUI48)", 52},
    {109, "EUI64", Eui64Address, Unexpected, MaxFields, "EUI-64 Address (EUI64)", 53},
    {249, "TKEY"},
    {250, "TSIG"},
    {251, "IXFR"},
    {252, "NSAXFR", NoLayout, Unexpected, MaxFields, nullptr, -1, "AXFR"},
    {253, "NSMAILB", NoLayout, Unexpected, MaxFields, nullptr, -1, "MAILB"},
    {254, "NSMAILA", NoLayout, Unexpected, MaxFields, nullptr, -1, "MAILA"},
    // QTYPE * (RFC 1035 section 3.2.3), also asked for by the word other tools use.
    {255, "ALL", NoLayout, Unexpected, MaxFields, "All records (ALL)", AllRecordsRow, "ANY"},
    {256, "URI", Uri, Unexpected, MaxFields, "Resource Identifier (URI)", 54},
    {257, "CAA", Caa, Today, MaxFields, "CA Authorization (CAA)", 14},
    {259, "DOA"},
    {260, "AMTRELAY"},
    {32768, "TA"},
    {32769, "DLV"},
};

// The Type list's rows in the order it shows them, found once from the table.
struct TypeList {
    const RecordType* rows[TypeListSize] = {};

    constexpr TypeList()
    {
        for (const RecordType& type : Types) {
            if (type.typeListRow >= 0) {
                rows[type.typeListRow] = &type;
            }
        }
    }
};
constexpr TypeList List;

constexpr bool listComplete()
{
    for (const RecordType* row : List.rows) {
        if (row == nullptr) {
            return false;
        }
    }
    return true;
}
static_assert(listComplete(), "every row of the Type list has its type");

constexpr bool inOrderOfCode()
{
    for (size_t i = 1; i < std::size(Types); ++i) {
        if (Types[i - 1].code >= Types[i].code) {
            return false;
        }
    }
    return true;
}
static_assert(inOrderOfCode(), "the rows are in order of code, each code once");

} // namespace

std::span<const RecordType> recordTypes()
{
    return Types;
}

const RecordType* findRecordType(uint16_t code)
{
    const auto found =
        std::lower_bound(std::begin(Types), std::end(Types), code,
                         [](const RecordType& type, uint16_t c) { return type.code < c; });
    return found != std::end(Types) && found->code == code ? found : nullptr;
}

const char* typeName(uint16_t code)
{
    if (const RecordType* type = findRecordType(code)) {
        return type->mnemonic;
    }
    TraceStream text;
    text << "TYPE" << code << TraceStream::ends;
    return text.text;
}

const char* presentedTypeName(uint16_t code)
{
    const RecordType* type = findRecordType(code);
    return type != nullptr && type->otherWord != nullptr ? type->otherWord : typeName(code);
}

const RecordType& typeListEntry(int16_t row)
{
    return *List.rows[row];
}

int16_t typeRowOfWord(std::string_view word)
{
    for (int16_t row = 0; row < TypeListSize; ++row) {
        const RecordType& type = typeListEntry(row);
        if (equalsIgnoringAsciiCase(word, type.mnemonic) ||
            (type.otherWord != nullptr && equalsIgnoringAsciiCase(word, type.otherWord))) {
            return row;
        }
    }
    return -1;
}
