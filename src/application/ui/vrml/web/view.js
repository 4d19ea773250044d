// Shows the VRML model named by the page's "model" parameter, textured as the model says, turned with the
// mouse. The title becomes "ready" once the model and its textures are drawn, "failed" when they cannot be.
import * as THREE from 'three';
import { VRMLLoader } from 'three/addons/loaders/VRMLLoader.js';
import { OrbitControls } from 'three/addons/controls/OrbitControls.js';

const message = document.getElementById('message');
const fail = (text) => {
  message.textContent = text;
  document.title = 'failed';
};

const renderer = new THREE.WebGLRenderer({ antialias: true, preserveDrawingBuffer: true });
renderer.setPixelRatio(window.devicePixelRatio);
renderer.setSize(window.innerWidth, window.innerHeight);
renderer.setClearColor(0x0000b3);
document.body.appendChild(renderer.domElement);

const scene = new THREE.Scene();
const camera = new THREE.PerspectiveCamera(45, window.innerWidth / window.innerHeight, 0.1, 1e7);
scene.add(new THREE.AmbientLight(0xffffff, 1.0));
const light = new THREE.DirectionalLight(0xffffff, 1.0);
camera.add(light);
scene.add(camera);

const controls = new OrbitControls(camera, renderer.domElement);
const render = () => renderer.render(scene, camera);
controls.addEventListener('change', render);

window.addEventListener('resize', () => {
  camera.aspect = window.innerWidth / window.innerHeight;
  camera.updateProjectionMatrix();
  renderer.setSize(window.innerWidth, window.innerHeight);
  render();
});

// Looks at the model's bounding sphere from +z.
function fit(object) {
  const sphere = new THREE.Box3().setFromObject(object).getBoundingSphere(new THREE.Sphere());
  const radius = sphere.radius > 0 ? sphere.radius : 1;
  const distance = radius / Math.sin(THREE.MathUtils.degToRad(camera.fov / 2));
  camera.position.copy(sphere.center).add(new THREE.Vector3(0, 0, distance));
  camera.near = distance / 100;
  camera.far = distance * 100;
  camera.updateProjectionMatrix();
  controls.target.copy(sphere.center);
  controls.update();
}

const model = new URLSearchParams(window.location.search).get('model');
const manager = new THREE.LoadingManager();
let failed = false;
manager.onError = (url) => {
  failed = true;
  fail('Cannot load ' + url);
};
manager.onLoad = () => {
  render();
  if (!failed) document.title = 'ready';
};
if (!model) {
  fail('No model to show');
} else {
  // The program's scheme serves XMLHttpRequest but not fetch, which the loader's own file loading uses.
  const request = new XMLHttpRequest();
  request.open('GET', model);
  request.onload = () => {
    if (request.status !== 0 && request.status !== 200) {
      fail('Cannot read ' + model);
      return;
    }
    manager.itemStart(model);
    try {
      const object = new VRMLLoader(manager).parse(request.responseText, model.replace(/[^/]*$/, ''));
      scene.add(object);
      fit(object);
      render();
    } catch (error) {
      fail('Cannot read ' + model + ': ' + error);
    }
    manager.itemEnd(model);
  };
  request.onerror = () => fail('Cannot read ' + model);
  request.send();
}
