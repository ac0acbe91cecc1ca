/* SPDX-License-Identifier: ISC */
#include "classinfo.h"

#include "vst3abi.h"

#include "probe/plaindescription.h"

#include <cstring>

std::string vst3ClassId(const char *cid, ClassIdOrder order)
{
    Vst3::Iid id{};
    std::memcpy(id.bytes, cid, sizeof id.bytes);
    if (order == ClassIdOrder::Com)
        id = Vst3::swapComOrder(id);
    static const char hex[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(2 * sizeof id.bytes);
    for (const char byte : id.bytes) {
        text += hex[(static_cast<unsigned char>(byte) >> 4) & 0xF];
        text += hex[static_cast<unsigned char>(byte) & 0xF];
    }
    return text;
}

const char *vst3Kind(const std::string &subCategories)
{
    bool analyzer = false;
    size_t start = 0;
    for (;;) {
        const size_t end = subCategories.find('|', start);
        const std::string token = subCategories.substr(start, end - start);
        if (token == "Instrument")
            return PlainKind::instrument;
        analyzer = analyzer || token == "Analyzer";
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return analyzer ? PlainKind::analyzer : PlainKind::effect;
}
