#pragma once
// Plays one video file without sound inside the user interface. A decoder
// thread turns frames into RGBA; draw() (main thread) uploads the newest one
// and draws it fitted into a rectangle, at the pace of the frames' times.
//
// Every operation belongs to the main thread, which also owns the GL context
// (or the Vulkan renderer) the texture lives in.

#include <imgui.h>

#include <memory>
#include <string>

class VideoPlayer {
public:
    enum State : int { None = 0, Waiting = 1, Playing = 2, NoVideo = 3 };

    VideoPlayer();
    ~VideoPlayer();
    VideoPlayer(const VideoPlayer&) = delete;
    VideoPlayer& operator=(const VideoPlayer&) = delete;

    // Stops what plays and remembers the asset path; nothing is read until draw().
    void open(const std::string& path);
    // True when a frame was drawn. Starts the decoder once the file is at hand.
    bool draw(ImDrawList* drawList, const ImVec2& topLeft, const ImVec2& bottomRight);
    // Joins the decoder and frees the texture; back to state None.
    void stop();
    // Pause / resume; after the end, starts again from the first frame.
    void togglePause();

    bool isPlaying() const;
    // Time of the newest frame over the length, 0..1; 0 while the length is unknown.
    float progress() const;
    // Height over width of the picture; 0 before the first frame was uploaded.
    float aspect() const;
    State state() const;

    struct Impl;

private:
    static void reportError(Impl& impl, const char* text);
    friend void decodeVideoLoop(Impl& impl, const std::string& file);

    std::unique_ptr<Impl> impl_;
};
