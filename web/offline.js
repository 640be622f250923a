// A second visit plays without network: the service worker keeps the site,
// as of this build. It is told which build this page is, and looked at
// again for a new build each time a game ends; when a new build is waiting,
// the page says so, and "Play again" loads the page afresh under it.

/**
 * @typedef {object} Offline
 * @property {() => boolean} newBuild  whether a new build is waiting
 * @property {() => void} lookAgain  asks the server for a new build
 * @property {() => void} loadNewBuild  the page afresh under the new build
 */

/**
 * @param {string} build  this page's build (its meta tag)
 * @param {boolean} served  false for sqx.html, which carries everything inside it
 * @returns {Offline}
 */
export function keepOffline(build, served) {
  const updateNote = document.getElementById("update-note");
  /** @type {ServiceWorkerRegistration | null} */
  let registration = null;
  let newBuild = false;
  const newBuildReady = () => {
    newBuild = true;
    updateNote.textContent = "A new version is ready: Play again starts it.";
  };

  if (served && "serviceWorker" in navigator && /^https?:$/.test(location.protocol)) {
    registerWorker(build, newBuildReady, (found) => { registration = found; });
  }

  return {
    newBuild: () => newBuild,
    lookAgain() {
      if (registration) registration.update().catch(() => {});
    },
    // The new build takes charge, then the page comes afresh from it; should
    // it never take charge, the page comes afresh all the same, from the old.
    loadNewBuild() {
      /** @type {HTMLButtonElement} */ (document.getElementById("play-again")).disabled = true;
      const waiting = registration && registration.waiting;
      if (waiting) {
        navigator.serviceWorker.addEventListener("controllerchange", () => location.reload());
        waiting.postMessage("take over");
        setTimeout(() => location.reload(), 3000);
      } else {
        location.reload();
      }
    },
  };
}

// The worker registered once the page has loaded, told this page's build,
// and watched for a new build.
/**
 * @param {string} build
 * @param {() => void} newBuildReady
 * @param {(registration: ServiceWorkerRegistration) => void} registered
 */
function registerWorker(build, newBuildReady, registered) {
  const workers = navigator.serviceWorker;
  const hadWorker = workers.controller !== null;
  /** @param {ServiceWorker | null} worker */
  const tellBuild = (worker) => { if (worker) worker.postMessage({ build }); };
  workers.addEventListener("controllerchange", () => {
    tellBuild(workers.controller);
    // Another page of this site let a new build take charge.
    if (hadWorker) newBuildReady();
  });
  // The modules may run after the page's load event.
  /** @param {() => void} then */
  const whenLoaded = (then) => (document.readyState === "complete" ? then()
                                                                   : window.addEventListener("load", then));
  whenLoaded(() => {
    workers.register("sw.js").then((found) => {
      registered(found);
      workers.ready.then((ready) => tellBuild(ready.active));
      /** @param {ServiceWorker} worker */
      const installed = (worker) => {
        if (worker.state === "installed" && workers.controller) newBuildReady();
      };
      if (found.waiting) installed(found.waiting);
      found.addEventListener("updatefound", () => {
        const worker = found.installing;
        if (worker) worker.addEventListener("statechange", () => installed(worker));
      });
    }).catch((error) => {
      console.info("No offline copy: " + error);
    });
  });
}
