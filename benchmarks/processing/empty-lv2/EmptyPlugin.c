/* A near-empty LV2 plug-in for measuring what a host's run() call costs by itself: two audio
   inputs copied to two audio outputs, nothing else. */
#include <lv2/core/lv2.h>

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

typedef struct
{
    const float* in[2];
    float* out[2];
} Empty;

static LV2_Handle instantiate (const LV2_Descriptor* d, double rate, const char* bundle, const LV2_Feature* const* f)
{
    (void) d;
    (void) rate;
    (void) bundle;
    (void) f;
    return calloc (1, sizeof (Empty));
}

static void connect (LV2_Handle h, uint32_t port, void* data)
{
    Empty* e = (Empty*) h;
    if (port < 2)
        e->in[port] = (const float*) data;
    else if (port < 4)
        e->out[port - 2] = (float*) data;
}

static void run (LV2_Handle h, uint32_t n)
{
    Empty* e = (Empty*) h;
    for (int ch = 0; ch < 2; ++ch)
        if (e->in[ch] != NULL && e->out[ch] != NULL && e->in[ch] != e->out[ch])
            memcpy (e->out[ch], e->in[ch], n * sizeof (float));
}

static void cleanup (LV2_Handle h) { free (h); }

static const LV2_Descriptor descriptor = {
    "urn:morvane:benchmark:empty", instantiate, connect, NULL, run, NULL, cleanup, NULL
};

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index) { return index == 0 ? &descriptor : NULL; }
