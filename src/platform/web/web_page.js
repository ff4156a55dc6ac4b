// The browser's side of the web machine (linked with --js-library): the
// pace of the canvas's refreshes, putting pixels on it, full screen, the
// line below the picture, and the end of a run. The figures a visitor never sees are in window.duskHorizon,
// for the page's tests and its benchmark.
mergeInto(LibraryManager.library, {
  $WebPage: {
    context: null,
    behind: null,
    figures: { framesShown: 0, firstPictureMs: null },
  },
  $WebPage__postset: 'window.duskHorizon = WebPage.figures;',

  web_wait_for_refresh__deps: ['$WebPage', '$callUserCallback'],
  web_wait_for_refresh: function (delayMilliseconds) {
    return Asyncify.handleSleep(function (wakeUp) {
      var resume = function () {
        callUserCallback(wakeUp);
      };
      if (delayMilliseconds <= 0) {
        // Behind the refreshes (a browser slower than 70 Hz): on at once,
        // once the events the page has waiting are taken.
        if (!WebPage.behind) {
          WebPage.behind = new MessageChannel();
        }
        WebPage.behind.port1.onmessage = resume;
        WebPage.behind.port2.postMessage(0);
        return;
      }
      var due = performance.now() + delayMilliseconds;
      var onFrame = function (time) {
        if (time >= due) {
          resume();
        } else {
          requestAnimationFrame(onFrame);
        }
      };
      requestAnimationFrame(onFrame);
    });
  },

  web_present__deps: ['$WebPage'],
  web_present: function (pixels, width, height, showsPicture) {
    if (!WebPage.context) {
      WebPage.context = document.getElementById('screen').getContext('2d', { alpha: false });
    }
    var bytes = new Uint8ClampedArray(HEAPU8.buffer, pixels, width * height * 4);
    WebPage.context.putImageData(new ImageData(bytes, width, height), 0, 0);
    var figures = WebPage.figures;
    figures.framesShown++;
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
