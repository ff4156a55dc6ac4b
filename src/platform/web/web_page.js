// The browser's side of the web machine (linked with --js-library): the
// pace of the canvas's refreshes, putting pixels on it, full screen, the
// line below the picture, and the end of a run. The figures a visitor never sees are in window.duskHorizon,
// for the page's tests and its benchmark.
mergeInto(LibraryManager.library, {
  $WebPage: {
    context: null,
    image: null, // the program's canvas colours, as long as they stay where they are
    wholeDue: false,
    figures: { framesShown: 0, frame: 0, firstPictureMs: null },
  },
  $WebPage__postset: 'window.duskHorizon = WebPage.figures;',

  web_wait_for_animation_frame__deps: ['$callUserCallback'],
  web_wait_for_animation_frame: function () {
    return Asyncify.handleSleep(function (wakeUp) {
      requestAnimationFrame(function (time) {
        var ago = performance.now() - time;
        callUserCallback(function () {
          wakeUp(ago);
        });
      });
    });
  },

  web_present__deps: ['$WebPage'],
  web_present: function (pixels, width, height, left, top, changedWidth, changedHeight, showsPicture, frame) {
    if (!WebPage.context) {
      var canvas = document.getElementById('screen');
      WebPage.context = canvas.getContext('2d', { alpha: false });
      // A browser short of memory may drop the canvas's pixels and give it
      // back blank: the program's copy of them is whole, and goes back on.
      canvas.addEventListener('contextrestored', function () {
        WebPage.wholeDue = true;
      });
    }
    if (WebPage.wholeDue) {
      WebPage.wholeDue = false;
      left = top = 0;
      changedWidth = width;
      changedHeight = height;
    }
    var image = WebPage.image;
    if (!image || image.data.buffer !== HEAPU8.buffer || image.data.byteOffset !== pixels ||
        image.width !== width || image.height !== height) {
      image = WebPage.image = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, pixels, width * height * 4),
        width, height);
    }
    // Only what changed: the browser copies no more than that.
    if (changedWidth > 0 && changedHeight > 0) {
      WebPage.context.putImageData(image, 0, 0, left, top, changedWidth, changedHeight);
    }
    var figures = WebPage.figures;
    figures.framesShown++;
    figures.frame = frame;
    if (showsPicture && figures.firstPictureMs === null) {
      figures.firstPictureMs = performance.now();
    }
  },

  web_toggle_full_screen: function () {
    var page = document.documentElement;
    if (document.fullscreenElement) {
      document.exitFullscreen().catch(function () {});
    } else if (page.requestFullscreen) {
      page.requestFullscreen().catch(function () {});
    }
  },

  web_key_taken: function () {
    document.getElementById('hint').hidden = true;
  },

  web_run_ended: function (code) {
    document.body.dataset.exitCode = code;
    document.getElementById('hint').hidden = true;
    document.getElementById('again').hidden = false;
  },
});
