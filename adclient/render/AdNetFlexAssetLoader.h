#pragma once
// AdNetFlexAssetLoader: fetches and decodes the pictures a flex ad's markup names, its assets
// ("$": {name: {"u": URL}}), all at once, and reports once: loaded (every download arrived and
// was decoded) or failed (the first failure cancels the rest).
//
//   loader->load(markup["$"], [weakAd] { ... }, [weakAd](const Error& error) { ... });
//   ...
//   std::shared_ptr<Image> picture = loader->imageForAsset("logo");
//
// Assets load over http and https only, at most kMaximumAssetCount of them, of at most
// kMaximumAssetBytes together, whose pictures hold at most kMaximumPixels pixels together.
// Each downloaded asset is decoded on the background task as it arrives (its bytes are let go
// then); one that is no picture, or over a decoding bound of Image, fails alone: it has no
// picture. Asset bytes may also be given in place of downloads (setAssets).

#include "adclient/core/AdNetURLDownload.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/graphics/Image.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace zindle {

class AdNetFlexAssetLoader : public std::enable_shared_from_this<AdNetFlexAssetLoader> {
    struct Token {};

public:
    // The domain of a flex ad's own failures.
    static constexpr const char* kErrorDomain = "kAdNetFlexAdErrorDomain";
    // "$" is present but no dictionary.
    static constexpr long kErrorMalformedAssets = -1;
    // The assets' pictures hold more pixels, together, than kMaximumPixels.
    static constexpr long kErrorTooManyPixels = -2;
    // Asset entries beyond this many are skipped, like entries without a usable URL.
    static constexpr size_t kMaximumAssetCount = 16;
    // The pixels that the pictures of one ad's assets may hold together (64 MiB decoded), as
    // their headers declare them; an ad whose assets declare more fails as soon as the one
    // that goes over has arrived, as if it could not be fetched. Bytes that are no picture the
    // decoder takes count nothing (they decode to no picture).
    static constexpr int64_t kMaximumPixels = int64_t(16) * 1024 * 1024;
    // The bytes one ad's asset downloads may receive together, pictures or not; a download
    // that would go over fails, and the ad with it.
    static constexpr size_t kMaximumAssetBytes = 8 * 1024 * 1024;

    static std::shared_ptr<AdNetFlexAssetLoader> create();
    explicit AdNetFlexAssetLoader(Token) {}
    ~AdNetFlexAssetLoader();
    AdNetFlexAssetLoader(const AdNetFlexAssetLoader&) = delete;
    AdNetFlexAssetLoader& operator=(const AdNetFlexAssetLoader&) = delete;

    // Starts the downloads of the asset list (a dictionary, or none for no assets) and calls
    // exactly one of loaded and failed, perhaps before returning; with nothing to download,
    // loaded comes at once. A URL that is not a web address fails the loading before the
    // download starts. Nothing is reported after cancel().
    void load(const Value& assetList, std::function<void()> loaded,
              std::function<void(const Error&)> failed);
    // Stops every download; nothing more is reported.
    void cancel();
    // Lets go of every asset's bytes and picture.
    void dropAssets();

    // Downloads still under way.
    const std::set<std::shared_ptr<AdNetURLDownload>>& downloads() const { return downloads_; }
    // Asset bytes given in place of downloads, by asset name. Downloaded assets are decoded
    // as they arrive and are not kept here.
    const std::map<std::string, std::vector<uint8_t>>& assets() const { return assets_; }
    void setAssets(std::map<std::string, std::vector<uint8_t>> assets) {
        assets_ = std::move(assets);
        decodedImages_.clear();
    }
    // Whether the asset of the name has arrived and been decoded (to a picture or none), or
    // was given.
    bool hasAsset(const std::string& name) const {
        return decodedImages_.count(name) != 0 || assets_.count(name) != 0;
    }
    // The decoded picture of an asset (decoded once); none when missing or undecodable.
    std::shared_ptr<Image> imageForAsset(const std::string& name);
    // The failure of assets whose pictures declare more than kMaximumPixels pixels together
    // (downloaded and given ones), if they do.
    std::optional<Error> pixelBudgetError() const;

private:
    void downloadDidSucceed(const std::shared_ptr<AdNetURLDownload>& download);
    void downloadDidFail(const std::shared_ptr<AdNetURLDownload>& download);
    // Decodes a downloaded asset on the background task and files the picture (or none).
    void decodeAsset(const std::string& name, std::vector<uint8_t> bytes);
    // Reports success once nothing is under way any more.
    void finishIfDone();
    void fail(const Error& error);

    std::map<std::string, std::vector<uint8_t>> assets_;
    std::map<std::string, std::shared_ptr<Image>> decodedImages_;
    // What the downloaded assets' headers declare, together (setAssets' are counted apart).
    int64_t downloadedPixels_ = 0;
    // Bytes left to the asset downloads, shared with each of them.
    std::shared_ptr<size_t> assetBytesLeft_ = std::make_shared<size_t>(kMaximumAssetBytes);
    // Downloaded assets still being decoded: loading waits for them as for downloads.
    size_t pendingDecodes_ = 0;
    std::set<std::shared_ptr<AdNetURLDownload>> downloads_;
    std::function<void()> loaded_;
    std::function<void(const Error&)> failed_;
    bool startingDownloads_ = false;
    bool finished_ = false;
};

} // namespace zindle
