/*
 * Reads the build's embedded front end. get finds a path's entry through the perfect hash, checks
 * the stored path and inflates its Brotli stream with brotli_decompress. csp_hashes gathers the
 * script hashes that a page's policy needs.
 */
#include "shell/asset_table.h"

#include <brotli/decode.h>

#include <memory>

namespace tovrelin::shell {

std::optional<std::vector<std::uint8_t>> brotli_decompress(std::span<std::uint8_t const> stored)
{
    // Input is fed and output is drained in 4,096-byte pieces; the unique_ptr frees the decoder on
    // every return.
    constexpr std::size_t step = 4096;
    std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> decoder(
        BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
    if (!decoder)
        return std::nullopt;
    std::vector<std::uint8_t> out;
    out.reserve(stored.size());
    std::uint8_t buffer[step];
    std::size_t offset = 0;
    std::size_t available_in = 0;
    std::uint8_t const* next_in = nullptr;
    for (;;) {
        // A new piece is taken only once the decoder has used up the last one, so input it left
        // unread is offered again.
        if (available_in == 0 && offset < stored.size()) {
            available_in = std::min(step, stored.size() - offset);
            next_in = stored.data() + offset;
            offset += available_in;
        }
        std::size_t available_out = step;
        std::uint8_t* next_out = buffer;
        BrotliDecoderResult result = BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in, &available_out, &next_out, nullptr);
        // Whatever the decoder wrote this round is kept before the result is judged, including on
        // NEEDS_MORE_OUTPUT.
        out.insert(out.end(), buffer, buffer + (step - available_out));
        switch (result) {
        case BROTLI_DECODER_RESULT_SUCCESS:
            // A stream that ends while input remains is refused rather than cut short.
            if (available_in != 0 || offset != stored.size())
                return std::nullopt; // bytes after the end of the stream
            return out;
        case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
            if (offset >= stored.size())
                return std::nullopt; // truncated
            break;
        case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
            break;
        case BROTLI_DECODER_RESULT_ERROR:
            return std::nullopt;
        }
    }
}

std::optional<std::vector<std::uint8_t>> AssetTable::get(std::string_view path) const
{
    // An empty table answers nothing, without hashing.
    if (m_data.displacements.empty() || m_data.entries.empty())
        return std::nullopt;
    std::uint32_t const slot = slot_of(hash_key(path, m_data.key), m_data.displacements, m_data.entries.size());
    AssetEntry const& entry = m_data.entries[slot];
    // The perfect hash gives every path some slot, so a path not in the table lands on another
    // entry's slot; this comparison rejects it.
    if (entry.path != path)
        return std::nullopt;
    return brotli_decompress(entry.stored);
}

std::vector<std::string> AssetTable::csp_hashes(std::string_view page) const
{
    std::vector<std::string> hashes(m_data.global_hashes.begin(), m_data.global_hashes.end());
    // Every entry naming this page adds its hashes, in table order.
    for (PageHashes const& own : m_data.page_hashes) {
        if (own.page == page)
            hashes.insert(hashes.end(), own.hashes.begin(), own.hashes.end());
    }
    return hashes;
}

}
