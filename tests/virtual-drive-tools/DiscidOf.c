/* The disc ids libdiscid computes for a TOC:
 *   discid-of FIRST LAST LEADOUT OFFSET...   (block addresses, without the 150-block lead-in)
 * prints "freedb ID" and "musicbrainz ID". */
#include <discid/discid.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv)
{
    if (argc < 5) {
        fprintf(stderr, "usage: discid-of FIRST LAST LEADOUT OFFSET...\n");
        return 2;
    }
    const int first = atoi(argv[1]), last = atoi(argv[2]);
    if (first < 1 || last > 99 || last < first || argc != 4 + last - first + 1) return 2;
    int offsets[100] = {0};
    offsets[0] = atoi(argv[3]) + 150;
    for (int i = first; i <= last; ++i) offsets[i] = atoi(argv[4 + i - first]) + 150;
    DiscId* d = discid_new();
    if (!discid_put(d, first, last, offsets)) {
        fprintf(stderr, "discid-of: %s\n", discid_get_error_msg(d));
        return 1;
    }
    printf("freedb %s\nmusicbrainz %s\n", discid_get_freedb_id(d), discid_get_id(d));
    discid_free(d);
    return 0;
}
