#pragma once

#include "platform/PocketSphinxDecoder.h"

// What the speech decoders keep to themselves, for the tests that check it.
class PocketSphinxDecoderTestSeam {
public:
    // Decoders of the model loaded ahead by preload(), not taken by a launch, and loaded.
    static int loadedPreloads(const QString& modelDirectory) {
        return PocketSphinxDecoder::loadedPreloads(modelDirectory);
    }
    // Runs hook on each decoder's thread before it loads its model; empty: nothing.
    static void setBeforeLoad(std::function<void()> hook) {
        PocketSphinxDecoder::setBeforeLoad(std::move(hook));
    }
};
