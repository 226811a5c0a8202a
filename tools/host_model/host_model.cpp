#include "host_model.h"

HostModel& hostModel()
{
    static HostModel model;
    return model;
}

void resetHostModel()
{
    hostModel() = HostModel();
}

HostModel::Track& HostModel::addTrack(bool selected)
{
    tracks.push_back(std::make_unique<Track>());
    tracks.back()->selected = selected;
    return *tracks.back();
}

std::vector<std::string> HostModel::callNames() const
{
    std::vector<std::string> names;
    for (auto& call : calls)
        names.push_back(call.substr(0, call.find('(')));
    return names;
}

int HostModel::itemCount() const
{
    int items = 0;
    for (auto& track : tracks)
        items += static_cast<int>(track->items.size());
    return items;
}

int HostModel::unattachedSourceCount() const
{
    int unattached = 0;
    for (auto& source : sources)
        unattached += !source->destroyed && !sourceInUse(source.get()) ? 1 : 0;
    return unattached;
}

bool HostModel::sourceInUse(const Source* source) const
{
    for (auto& track : tracks)
        for (auto& item : track->items)
            for (auto& take : item->takes)
                if (take->source == source)
                    return true;
    return false;
}

bool HostModel::fileReadable(const std::string& path) const
{
    return files.count(path) != 0 || (diskFileReadable && diskFileReadable(path));
}

std::optional<HostModel::SourceFile> HostModel::readMedia(const std::string& path) const
{
    const auto given = files.find(path);
    if (given != files.end())
        return given->second;
    const std::optional<double> length = diskWavLength ? diskWavLength(path) : std::nullopt;
    if (!length)
        return std::nullopt;
    return SourceFile{*length, false};
}

int HostModel::destroyedSourceCount() const
{
    int destroyed = 0;
    for (auto& source : sources)
        destroyed += source->destroyed ? 1 : 0;
    return destroyed;
}
