// The browser side of the web platform layer: Web Audio voices and the page's storage.
// Linked with --js-library; the C++ side is app/web/web_audio.cpp and web_storage.cpp.

mergeInto(LibraryManager.library, {
  // One AudioContext for the page. Browsers start it suspended until a user gesture, so the
  // first tap, click or key press resumes it; plays before that are silent but still counted.
  $TetherAudio__deps: ['$FS'],
  $TetherAudio: {
    context: null,
    buffers: {},   // clip path -> decoded AudioBuffer, or a Promise while decoding
    voices: {},    // source id -> its own voice {node, gain, pending}
    init: function() {
      if (TetherAudio.context) return TetherAudio.context;
      var Context = window.AudioContext || window.webkitAudioContext;
      if (!Context) return null;
      TetherAudio.context = new Context();
      var unlock = function() {
        if (TetherAudio.context.state === 'running' || TetherAudio.held) return;
        TetherAudio.context.resume().then(function() {
          if (TetherAudio.context.state === 'running' && !TetherAudio.announced) {
            TetherAudio.announced = true;
            console.log('tether: sound on');
          }
        });
      };
      ['touchend', 'mousedown', 'keydown', 'pointerup'].forEach(function(name) {
        document.addEventListener(name, unlock, {capture: true, passive: true});
      });
      // A hidden page gets no animation frames, so the game stands still: its sound stops with
      // it (a phone switched to another app, a tab in the background) and goes on when the page
      // shows again, if a gesture had unlocked it.
      document.addEventListener('visibilitychange', function() {
        var context = TetherAudio.context;
        if (document.visibilityState === 'hidden') {
          if (context.state === 'running') {
            TetherAudio.paused = true;
            context.suspend().then(function() { console.log('tether: sound paused'); });
          }
        } else if (TetherAudio.paused && !TetherAudio.held) {
          TetherAudio.paused = false;
          context.resume().then(function() { console.log('tether: sound on'); });
        }
      });
      return TetherAudio.context;
    },
    // The clip's buffer, decoded once from the packed content file.
    buffer: function(path) {
      var known = TetherAudio.buffers[path];
      if (known) return Promise.resolve(known);
      var bytes = FS.readFile(path);
      var copy = bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength);
      var decoding = new Promise(function(resolve, reject) {
        TetherAudio.context.decodeAudioData(copy, resolve, reject);
      }).then(function(buffer) {
        TetherAudio.buffers[path] = buffer;
        return buffer;
      });
      TetherAudio.buffers[path] = decoding;
      return decoding;
    },
    stopVoice: function(voice) {
      voice.pending = false;
      if (voice.node) {
        voice.node.onended = null;
        try { voice.node.stop(); } catch (e) {}
        voice.node.disconnect();
        voice.node = null;
      }
    },
  },

  // The game's pause holds every voice: the context is suspended until the game goes on (a
  // page shown again while the game is held stays silent).
  tether_audio_pause__deps: ['$TetherAudio'],
  tether_audio_pause: function(held) {
    var context = TetherAudio.init();
    if (!context) return;
    TetherAudio.held = !!held;
    if (held) {
      if (context.state === 'running') {
        TetherAudio.paused = true;
        context.suspend().then(function() { console.log('tether: sound held'); });
      }
    } else if (TetherAudio.paused && document.visibilityState !== 'hidden') {
      TetherAudio.paused = false;
      context.resume().then(function() { console.log('tether: sound on'); });
    }
  },

  tether_audio_available__deps: ['$TetherAudio'],
  tether_audio_available: function() {
    return TetherAudio.init() ? 1 : 0;
  },

  tether_audio_play__deps: ['$TetherAudio'],
  tether_audio_play: function(source, pathPtr, pitch, volume, oneShot, loop) {
    var context = TetherAudio.init();
    if (!context) return;
    var path = UTF8ToString(pathPtr);
    var voice = null;
    if (!oneShot) {
      voice = TetherAudio.voices[source];
      if (voice) TetherAudio.stopVoice(voice);
      voice = TetherAudio.voices[source] = {node: null, gain: null, pending: true, volume: volume};
    }
    var requested = context.currentTime;
    TetherAudio.buffer(path).then(function(buffer) {
      if (voice && !voice.pending) return;  // stopped or replaced while decoding
      // A one-shot that waited too long for its decoding is dropped rather than played late.
      if (!voice && context.currentTime - requested > 0.25) return;
      var node = context.createBufferSource();
      node.buffer = buffer;
      node.loop = !!loop;
      node.playbackRate.value = Math.min(Math.max(pitch, 0.01), 16);
      var gain = context.createGain();
      gain.gain.value = voice ? voice.volume : volume;
      node.connect(gain);
      gain.connect(context.destination);
      node.onended = function() {
        node.disconnect();
        gain.disconnect();
        if (voice && voice.node === node) { voice.node = null; voice.pending = false; }
      };
      if (voice) { voice.node = node; voice.gain = gain; voice.pending = false; }
      node.start();
    }, function(error) {
      if (voice) voice.pending = false;
      console.warn('tether: cannot decode ' + path + ': ' + error);
    });
  },

  tether_audio_stop__deps: ['$TetherAudio'],
  tether_audio_stop: function(source) {
    var voice = TetherAudio.voices[source];
    if (voice) TetherAudio.stopVoice(voice);
    delete TetherAudio.voices[source];
  },

  tether_audio_set_volume__deps: ['$TetherAudio'],
  tether_audio_set_volume: function(source, volume) {
    var voice = TetherAudio.voices[source];
    if (!voice) return;
    voice.volume = volume;
    if (voice.gain) voice.gain.gain.value = volume;
  },

  tether_audio_is_playing__deps: ['$TetherAudio'],
  tether_audio_is_playing: function(source) {
    var voice = TetherAudio.voices[source];
    return voice && (voice.pending || voice.node) ? 1 : 0;
  },

  // The page's storage (localStorage): each value is replaced whole in one synchronous step,
  // so a reload or a closed tab right after a write finds either the old or the new value.
  tether_storage_get__deps: ['malloc'],
  tether_storage_get: function(keyPtr) {
    try {
      var value = window.localStorage.getItem(UTF8ToString(keyPtr));
      if (value === null) return 0;
      var size = lengthBytesUTF8(value) + 1;
      var ptr = _malloc(size);
      stringToUTF8(value, ptr, size);
      return ptr;
    } catch (e) {
      return 0;
    }
  },

  tether_storage_remove: function(keyPtr) {
    try {
      window.localStorage.removeItem(UTF8ToString(keyPtr));
    } catch (e) {}
  },

  // A refused write (storage full, or turned off) is told to the player once a visit, on the
  // page: the game plays on, but what it learns is gone with the page.
  $TetherStorageRefused: function(e, errorPtr, errorSize) {
    stringToUTF8(String(e && e.name ? e.name + ': ' + e.message : e), errorPtr, errorSize);
    if (TetherStorageRefused.told) return 0;
    TetherStorageRefused.told = true;
    if (window.tetherNotice) window.tetherNotice('Your progress cannot be saved on this device: its storage is full or turned off.');
    console.log('tether: progress not saved');
    return 0;
  },

  tether_storage_set__deps: ['$TetherStorageRefused'],
  tether_storage_set: function(keyPtr, valuePtr, errorPtr, errorSize) {
    try {
      window.localStorage.setItem(UTF8ToString(keyPtr), UTF8ToString(valuePtr));
      return 1;
    } catch (e) {
      return TetherStorageRefused(e, errorPtr, errorSize);
    }
  },

  // Adds text to the end of the stored value in one synchronous step (read and write with
  // nothing between), so pages of the same game in two tabs each add their own lines to one
  // log instead of writing their own copies over each other's.
  tether_storage_append__deps: ['$TetherStorageRefused'],
  tether_storage_append: function(keyPtr, tailPtr, errorPtr, errorSize) {
    try {
      var key = UTF8ToString(keyPtr);
      var old = window.localStorage.getItem(key) || '';
      window.localStorage.setItem(key, old + UTF8ToString(tailPtr));
      return 1;
    } catch (e) {
      return TetherStorageRefused(e, errorPtr, errorSize);
    }
  },
});
