// The pictures of the top document and of every frame whose document this
// script may read (same origin), in document order, frames after their
// parent's own pictures; at most KIVO_INPUT of them. For each: the name (the
// last path segment of its address, percent-decoded), the size as laid out,
// the alternative text, the address and the bytes as the resource timing
// reports them (-1 when unknown). Frames of another origin cannot be read and
// are only counted.
var limit = KIVO_INPUT;
var cut = function(text, length) {
    text = text === undefined || text === null ? '' : String(text);
    return text.length > length ? text.substring(0, length) : text;
};
var nameOf = function(address) {
    if (/^data:/i.test(address))
        return '';
    var path = address;
    try {
        path = new URL(address).pathname;
    } catch (e) {
    }
    var at = path.lastIndexOf('/');
    var segment = at < 0 ? path : path.substring(at + 1);
    try {
        return decodeURIComponent(segment);
    } catch (e) {
        return segment;
    }
};
var bytesOf = function(win, address) {
    try {
        var entries = win.performance.getEntriesByName(address);
        for (var i = entries.length - 1; i >= 0; --i) {
            var size = entries[i].decodedBodySize || entries[i].encodedBodySize;
            if (size > 0)
                return size;
        }
    } catch (e) {
    }
    return -1;
};
var pictures = [];
var crossOrigin = 0;
var truncated = false;
var collect = function(win, depth) {
    var doc;
    try {
        doc = win.document;
        void doc.images.length;
    } catch (e) {
        ++crossOrigin;
        return;
    }
    var images = doc.images;
    for (var i = 0; i < images.length; ++i) {
        if (pictures.length >= limit) {
            truncated = true;
            return;
        }
        var image = images[i];
        var address = image.currentSrc || image.src || '';
        if (address === '')
            continue;
        pictures.push({
            name: cut(nameOf(address), 4096),
            width: image.width,
            height: image.height,
            alt: cut(image.alt, 2048),
            src: cut(address, 65536),
            bytes: bytesOf(win, address)
        });
    }
    if (depth >= 16)
        return;
    var frames = doc.querySelectorAll('iframe, frame');
    for (var f = 0; f < frames.length; ++f) {
        var inner = null;
        try {
            inner = frames[f].contentWindow;
            if (!frames[f].contentDocument) {
                ++crossOrigin;
                continue;
            }
        } catch (e) {
            ++crossOrigin;
            continue;
        }
        if (inner)
            collect(inner, depth + 1);
    }
};
collect(window, 0);
return {title: cut(document.title, 2048), pictures: pictures, crossOriginFrames: crossOrigin, truncated: truncated,
        frames: window.frames.length};
