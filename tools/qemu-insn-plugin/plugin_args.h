/* What both plugins of ours share: reading a "key=number" argument (decimal, or hex with 0x). */
#ifndef POCKET3D_PLUGIN_ARGS_H
#define POCKET3D_PLUGIN_ARGS_H

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

/* 1 and *out set when arg is key=NUMBER, 0 when arg is another key, -1 when the number is malformed. */
static inline int parse_key_number(const char *arg, const char *key, uint64_t *out)
{
    const size_t n = strlen(key);
    if (strncmp(arg, key, n) != 0 || arg[n] != '=')
        return 0;
    char *end = NULL;
    *out = strtoull(arg + n + 1, &end, 0);
    return end != arg + n + 1 && *end == '\0' ? 1 : -1;
}

#endif
