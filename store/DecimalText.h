#pragma once

// strtol's reading of a number, on a column's UTF-16 text: leading blanks, a
// sign, digits; 0 for none. A 32-bit long saturates as strtol does on such a
// platform. Both stores read their integer columns this way.
inline int ReadDecimal(const char16_t* p)
{
    if (!p)
        return 0;
    while (*p == u' ' || (*p >= u'\t' && *p <= u'\r'))
        ++p;
    bool negative = false;
    if (*p == u'+' || *p == u'-')
        negative = *p++ == u'-';
    long long value = 0;
    for (; *p >= u'0' && *p <= u'9'; ++p)
        if (value <= 0x7FFFFFFFLL + 1)
            value = value * 10 + (*p - u'0');
    if (negative)
        value = -value;
    if (value > 0x7FFFFFFFLL)
        return 0x7FFFFFFF;
    if (value < -0x80000000LL)
        return int(-0x7FFFFFFF - 1);
    return int(value);
}
