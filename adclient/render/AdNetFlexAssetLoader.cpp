/*
 * Fetches a flex ad's asset pictures and reports exactly once whether all of them arrived. load
 * starts one AdNetURLDownload per usable entry, all sharing one byte budget and reporting back to
 * downloadDidSucceed or downloadDidFail. A success adds the picture's declared pixels to a running
 * count, checks the pixel budget and hands the bytes to decodeAsset, which decodes on a background
 * task. finishIfDone reports loaded only when no download is tracked, no decode is pending and
 * load has stopped starting downloads. fail and cancel set finished_, which silences every later
 * callback.
 */
#include "adclient/render/AdNetFlexAssetLoader.h"

#include "platform/foundation/BackgroundTask.h"
#include "platform/foundation/URL.h"

#include <span>
#include <string_view>
#include <utility>

namespace zindle {

namespace {

// Asset URLs come from outside: only web addresses are fetched.
bool isWebURL(std::string_view text) {
    // A text that does not parse, has another scheme or has an empty host is refused.
    const auto url = URL::parse(text);
    const std::string scheme = URL::schemeOf(text);
    return url && (scheme == "http" || scheme == "https") && !url->host().empty();
}

} // namespace

std::shared_ptr<AdNetFlexAssetLoader> AdNetFlexAssetLoader::create() {
    return std::make_shared<AdNetFlexAssetLoader>(Token{});
}

AdNetFlexAssetLoader::~AdNetFlexAssetLoader() {
    cancel();
}

void AdNetFlexAssetLoader::load(const Value& assetList, std::function<void()> loaded,
                                std::function<void(const Error&)> failed) {
    // Holds a reference for the whole call and is handed to each download as its delegate.
    auto self = shared_from_this();
    loaded_ = std::move(loaded);
    failed_ = std::move(failed);
    // Holds finishIfDone back while the loop runs, so a download that completes during its start
    // cannot report loaded before the rest have started.
    startingDownloads_ = true;
    // A list that is no dictionary counts as empty, so loaded is reported at once.
    const size_t count = assetList.isDictionary() ? assetList.size() : 0;
    size_t started = 0;
    // Only downloads actually begun count toward the maximum, so skipped entries use none of it;
    // finished_ stops the loop once a download has failed during its start.
    for (size_t i = 0; i < count && started < kMaximumAssetCount && !finished_; ++i) {
        const Value description = assetList.valueAt(i);
        if (!description.isDictionary()) {
            continue;
        }
        const Value url = description["u"];
        if (!url.isString()) {
            continue;
        }
        if (!isWebURL(url.string())) {
            // Refused before it could start: the asset cannot be had, so neither can the ad.
            fail(Error(AdNetURLDownload::kErrorDomain, AdNetURLDownload::kErrorCannotConnect,
                       Value()));
            break;
        }
        auto download = AdNetURLDownload::create();
        download->setDelegate(self, &AdNetFlexAssetLoader::downloadDidSucceed,
                              &AdNetFlexAssetLoader::downloadDidFail);
        // The asset's name, read back when the download arrives to file its picture.
        download->setIdentifier(std::string(assetList.keyAt(i)));
        // Every download draws on the same counter, so the byte bound holds for all of them
        // together.
        download->setSharedBodyBudget(assetBytesLeft_);
        // Tracked before it starts: one that fails inside its start must be found.
        downloads_.insert(download);
        ++started;
        download->loadContentsOfURLAtString(url.str());
    }
    startingDownloads_ = false;
    // Example: when both of two downloads finished during their start, downloads_ is empty here
    // and loaded fires before load returns.
    finishIfDone();
}

void AdNetFlexAssetLoader::downloadDidSucceed(const std::shared_ptr<AdNetURLDownload>& finished) {
    auto self = shared_from_this();
    // A local copy keeps the download alive after it is erased from downloads_.
    std::shared_ptr<AdNetURLDownload> download = finished;
    // A download missing from the set was cancelled or already handled; it is stopped and ignored.
    if (finished_ || downloads_.erase(download) == 0) {
        download->cancel();
        return;
    }
    // The bytes are taken out before the download is cancelled; from here only the decode task
    // holds them.
    std::vector<uint8_t> bytes = download->takeData();
    const std::optional<std::string> name = download->identifier();
    download->cancel();
    if (const auto size = Image::decodableSize(std::span<const uint8_t>(bytes))) {
        downloadedPixels_ += size->pixels();
    }
    // The check also counts the pixels of assets given by setAssets. Example: one 4096 by 4096
    // picture declares 16,777,216 pixels, exactly kMaximumPixels, and passes; one pixel more fails
    // the ad.
    if (auto error = pixelBudgetError()) {
        fail(*error);
        return;
    }
    if (name) {
        decodeAsset(*name, std::move(bytes));
    }
    finishIfDone();
}

void AdNetFlexAssetLoader::decodeAsset(const std::string& name, std::vector<uint8_t> bytes) {
    // Counted before the task starts, so the finishIfDone that follows waits for it.
    ++pendingDecodes_;
    // The completion holds the loader weakly, so a pending decode does not keep a dropped loader
    // alive.
    std::weak_ptr<AdNetFlexAssetLoader> weakSelf = weak_from_this();
    auto shared = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
    BackgroundTask::run(
        [shared] { return Image::imageWithData(std::span<const uint8_t>(*shared)); },
        [weakSelf, name](std::shared_ptr<Image> image) {
            auto self = weakSelf.lock();
            if (!self || self->finished_) {
                return; // the loading failed or went meanwhile
            }
            --self->pendingDecodes_;
            // A picture or null is filed under the name either way, so hasAsset turns true even
            // for bytes that are no picture.
            self->decodedImages_[name] = std::move(image);
            self->finishIfDone();
        });
}

void AdNetFlexAssetLoader::downloadDidFail(const std::shared_ptr<AdNetURLDownload>& failed) {
    auto self = shared_from_this();
    std::shared_ptr<AdNetURLDownload> download = failed;
    if (finished_ || downloads_.erase(download) == 0) {
        download->cancel();
        return;
    }
    // A failed download that carries no error of its own reports a connection failure.
    const Error error = download->error().value_or(
        Error(AdNetURLDownload::kErrorDomain, AdNetURLDownload::kErrorConnectionFailed, Value()));
    download->cancel();
    fail(error);
}

void AdNetFlexAssetLoader::finishIfDone() {
    if (finished_ || !downloads_.empty() || pendingDecodes_ != 0 || startingDownloads_) {
        return;
    }
    // finished_ is set and both callbacks cleared before loaded runs, so only one report is ever
    // made.
    finished_ = true;
    failed_ = nullptr;
    if (auto loaded = std::exchange(loaded_, nullptr)) {
        loaded();
    }
}

void AdNetFlexAssetLoader::fail(const Error& error) {
    if (finished_) {
        return;
    }
    // Taken before cancel, which clears failed_.
    auto failed = std::exchange(failed_, nullptr);
    cancel();
    if (failed) {
        failed(error);
    }
}

void AdNetFlexAssetLoader::cancel() {
    finished_ = true;
    loaded_ = nullptr;
    failed_ = nullptr;
    // The set is moved out and emptied before any download is cancelled, so a callback fired by a
    // cancel finds its download gone and ignores it.
    auto downloads = std::move(downloads_);
    downloads_.clear();
    for (const auto& download : downloads) {
        download->cancel();
    }
}

void AdNetFlexAssetLoader::dropAssets() {
    assets_.clear();
    decodedImages_.clear();
}

std::shared_ptr<Image> AdNetFlexAssetLoader::imageForAsset(const std::string& name) {
    if (auto decoded = decodedImages_.find(name); decoded != decodedImages_.end()) {
        return decoded->second;
    }
    std::shared_ptr<Image> image;
    if (auto bytes = assets_.find(name); bytes != assets_.end()) {
        image = Image::imageWithData(std::span<const uint8_t>(bytes->second));
    }
    // A missing or undecodable asset is cached as null too, so each name is decoded at most once.
    decodedImages_[name] = image;
    return image;
}

std::optional<Error> AdNetFlexAssetLoader::pixelBudgetError() const {
    int64_t pixels = downloadedPixels_;
    // The given assets' pixels are counted afresh on each call, on top of the running count of
    // downloaded ones.
    for (const auto& [name, bytes] : assets_) {
        if (const auto size = Image::decodableSize(std::span<const uint8_t>(bytes))) {
            pixels += size->pixels();
        }
    }
    if (pixels <= kMaximumPixels) {
        return std::nullopt;
    }
    return Error::withDescription(kErrorDomain, kErrorTooManyPixels,
                                  "the pictures of the ad's assets hold " + std::to_string(pixels) +
                                      " pixels, more than the " + std::to_string(kMaximumPixels) +
                                      " an ad may show");
}

} // namespace zindle
